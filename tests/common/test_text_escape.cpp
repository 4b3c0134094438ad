/*
 * Checks escapeControlCharacters, hasControlCharacters and isOneField with plain Turkish text,
 * line ends, control characters and a bidi override. escapes() also ties two of them together:
 * hasControlCharacters must be true exactly when escaping with the default arguments changes the
 * text.
 */
#include "text_escape.h"

#include <QTest>

class TestTextEscape : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void escapes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keepLineBreaks");
        QTest::addColumn<bool>("escapeBackslash");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain Turkish text")
            << "Şükrü Öğüt 05.03.2011" << false << false << "Şükrü Öğüt 05.03.2011";
        // Escaped, the embedded CR LF stays on one line as the literal characters \r\n, so it
        // cannot start a second line that looks like a record.
        QTest::newRow("forged record line")
            << "7\r\n99999 05.03.2011 09:00:00 01 00  6.6.6.6\r\n7" << false << false
            << "7\\r\\n99999 05.03.2011 09:00:00 01 00  6.6.6.6\\r\\n7";
        // fromLatin1 is given length 11 because the string holds a NUL. The tab becomes \t, ESC
        // becomes \e, NUL becomes \x00 and DEL becomes \x7f.
        QTest::newRow("tab, ESC, NUL, DEL") << QString::fromLatin1("a\tb\x1b[2Jc\0d\x7f", 11)
                                            << false << false << "a\\tb\\e[2Jc\\x00d\\x7f";
        QTest::newRow("C1 control and bidi override")
            << QString(QChar(0x9b)) + QChar(0x202e) << false << false << "\\x9b\\u202e";
        // keepLineBreaks leaves LF raw, but CR is still escaped.
        QTest::newRow("line feed kept for messages")
            << "bir\nki\r" << true << false << "bir\nki\\r";
        QTest::newRow("backslash kept") << "a\\b" << false << false << "a\\b";
        // Doubling the typed backslash keeps it apart from the \r written for the real CR.
        QTest::newRow("backslash escaped") << "a\\r\r" << false << true << "a\\\\r\\r";
    }
    void escapes() {
        QFETCH(QString, text);
        QFETCH(bool, keepLineBreaks);
        QFETCH(bool, escapeBackslash);
        QFETCH(QString, escaped);
        QCOMPARE(escapeControlCharacters(text, keepLineBreaks, escapeBackslash), escaped);
        QCOMPARE(hasControlCharacters(text), escapeControlCharacters(text) != text);
    }

    void oneField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("one");
        QTest::newRow("address") << "192.168.0.100" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("Turkish name") << "Giriş-Kapısı" << true;
        QTest::newRow("blank") << "1.2.3.4 x" << false;
        QTest::newRow("tab") << "1.2.3.4\t" << false;
        // A tab, a blank, a line end, a no-break space or ESC each stop the text from being one
        // field; empty text still counts as one.
        QTest::newRow("line end") << "1.2.3.4\r\n00001" << false;
        QTest::newRow("no-break space") << QStringLiteral("a\u00a0b") << false;
        QTest::newRow("ESC") << "\x1b[31m" << false;
    }
    void oneField() {
        QFETCH(QString, text);
        QFETCH(bool, one);
        QCOMPARE(isOneField(text), one);
    }
};

QTEST_GUILESS_MAIN(TestTextEscape)
#include "test_text_escape.moc"
