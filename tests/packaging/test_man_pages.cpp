// The manual pages made at build time: Turkish letters intact, and every command's usage
// lines each on a line of its own, as --help prints them.

#include "../../card_loader/cli/help.h"
#include "../../terminal_tool/cli/help.h"

#include <QProcess>
#include <QtTest>

namespace {

// The page's roff text with the escapes of plain text undone.
QString manPage(const QString& program) {
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"),
               {QStringLiteral("-dc"), QStringLiteral(SELVANO_MAN_DIR "/") + program + ".1.gz"});
    if (!gzip.waitForFinished() || gzip.exitCode() != 0)
        return QString();
    QString text = QString::fromUtf8(gzip.readAllStandardOutput());
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    text.replace(QStringLiteral("\\e"), QStringLiteral("\\"));
    return text;
}

} // namespace

class TestManPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void usageLinesStayWhole_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("selvanor") << "selvanor";
        QTest::newRow("cardpush") << "cardpush";
    }
    void usageLinesStayWhole() {
        QFETCH(QString, program);
        const ProgramHelp& help = program == "selvanor" ? selvanorHelp() : cardpushHelp();
        const QStringList page = manPage(program).split('\n');
        QVERIFY2(page.size() > 10, qPrintable(program));
        int usageLines = 0;
        for (const CommandHelp& command : help.commands) {
            for (const QString& line : command.text.split('\n')) {
                if (!line.startsWith(program + ' '))
                    continue;
                ++usageLines;
                QVERIFY2(page.contains(line), qPrintable(line));
            }
        }
        QVERIFY(usageLines >= help.commands.size());
    }

    // help2man under a locale without UTF-8 writes "??" for each Turkish letter.
    void turkishLettersIntact_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("turkish"); // a word the page must hold
        QTest::newRow("selvanor") << "selvanor"
                                  << "Bağlanıp Verileri Aktar";
        QTest::newRow("cardpush") << "cardpush"
                                  << "Cihaza Yükle";
        QTest::newRow("emulator") << "selvano-terminal-emulator" << QString();
    }
    void turkishLettersIntact() {
        QFETCH(QString, program);
        QFETCH(QString, turkish);
        const QString page = manPage(program);
        QVERIFY2(!page.isEmpty(), qPrintable(program));
        QVERIFY(!page.contains(QStringLiteral("??")));
        QVERIFY(page.contains(turkish));
        QVERIFY(page.contains(QStringLiteral(".SH NAME\n") + program + QStringLiteral(" - ")));
    }
};

QTEST_GUILESS_MAIN(TestManPages)
#include "test_man_pages.moc"
