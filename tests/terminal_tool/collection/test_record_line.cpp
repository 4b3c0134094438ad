/*
 * Tests RecordLineFormatter, which turns one attendance record into a text line in either the
 * Normal or the Dorvak layout. The record can come as an IRecordExt with text and QDateTime
 * fields, where line() returns the text, or as a wire::RecordView of plain numbers, where
 * appendLine() adds bytes ending in CR LF to a buffer. The formatter takes its separators from a
 * TextFormats given at construction. Most cases pass the process-wide one from
 * processTextFormats(), so initTestCase must apply the record formats before any row is checked.
 */
#include "record_line.h"
#include "sdk.h"

#include <QTest>

class TestRecordLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Puts the process-wide separators in place before any case runs; the expected lines below
    // assume '.' in dates and ':' in times, the values downloadFormats shows this call sets.
    void initTestCase() { applyRecordTextFormats(); }

    // Each row gives the record's fields, the number of blanks before the address and the expected
    // line in both layouts. Tracing row one: enroll "123" is zero-padded to five places as "00123"
    // in Normal and to ten as "0000000123" in Dorvak; machine 1 becomes "01" and "001"; state 0
    // becomes "00" and "0".
    void line_data() {
        QTest::addColumn<QString>("enroll");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<int>("machine");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("blanks");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("dorvak");
        const QDateTime march(QDate(2011, 3, 5), QTime(8, 30, 5));
        QTest::newRow("reference record")
            << "123" << march << 1 << 0 << 1 << "00123 05.03.2011 08:30:05 01 00 192.168.0.100"
            << "001,0000000123,0,2011-03-05 08:30:05";
        // Blanks count the spaces before the address in Normal. Dorvak carries no address, so its
        // line does not change.
        QTest::newRow("bulk run: two blanks before the address")
            << "123" << march << 1 << 0 << 2 << "00123 05.03.2011 08:30:05 01 00  192.168.0.100"
            << "001,0000000123,0,2011-03-05 08:30:05";
        // Pad widths are minimums: six digits are longer than the five-place pad and are written
        // as they are.
        QTest::newRow("six-digit number written whole")
            << "123456" << march << 1 << 0 << 1 << "123456 05.03.2011 08:30:05 01 00 192.168.0.100"
            << "001,0000123456,0,2011-03-05 08:30:05";
        // Eleven digits are longer than Dorvak's ten places, and they are not truncated in either
        // layout.
        QTest::newRow("eleven-digit number never cut")
            << "12345678901" << march << 1 << 0 << 1
            << "12345678901 05.03.2011 08:30:05 01 00 192.168.0.100"
            << "001,12345678901,0,2011-03-05 08:30:05";
        // 100 is longer than Normal's two places and exactly fills Dorvak's three.
        QTest::newRow("machine 100")
            << "7" << march << 100 << 0 << 1 << "00007 05.03.2011 08:30:05 100 00 192.168.0.100"
            << "100,0000000007,0,2011-03-05 08:30:05";
        // Dorvak writes the state unpadded, so 15 stays "15" and 3 stays "3"; Normal pads both to
        // two places.
        QTest::newRow("state 15") << "7" << march << 1 << 15 << 1
                                  << "00007 05.03.2011 08:30:05 01 15 192.168.0.100"
                                  << "001,0000000007,15,2011-03-05 08:30:05";
        QTest::newRow("state 3") << "7" << march << 1 << 3 << 1
                                 << "00007 05.03.2011 08:30:05 01 03 192.168.0.100"
                                 << "001,0000000007,3,2011-03-05 08:30:05";
        QTest::newRow("midnight, last day of the year")
            << "1" << QDateTime(QDate(2010, 12, 31), QTime(0, 0, 0)) << 1 << 0 << 1
            << "00001 31.12.2010 00:00:00 01 00 192.168.0.100"
            << "001,0000000001,0,2010-12-31 00:00:00";
        QTest::newRow("afternoon in 24-hour form")
            << "1" << QDateTime(QDate(2011, 3, 5), QTime(23, 59, 59)) << 1 << 0 << 1
            << "00001 05.03.2011 23:59:59 01 00 192.168.0.100"
            << "001,0000000001,0,2011-03-05 23:59:59";
        // A five-digit year is written in full in both layouts, not cut to four digits.
        QTest::newRow("five-digit year written whole")
            << "1" << QDateTime(QDate(12020, 3, 5), QTime(8, 0, 0)) << 1 << 0 << 1
            << "00001 05.03.12020 08:00:00 01 00 192.168.0.100"
            << "001,0000000001,0,12020-03-05 08:00:00";
    }
    // One record goes through both layouts with the same address and blank count; only the Normal
    // line shows the address.
    void line() {
        QFETCH(QString, enroll);
        QFETCH(QDateTime, time);
        QFETCH(int, machine);
        QFETCH(int, state);
        QFETCH(int, blanks);
        QFETCH(QString, normal);
        QFETCH(QString, dorvak);
        IRecordExt record;
        record.EnrollNumber = enroll;
        record.RecordTime = time;
        record.TerminalNumber = machine;
        record.StateCode = state;
        const QString ip = QStringLiteral("192.168.0.100");
        // These are the process-wide formats that initTestCase applied.
        const TextFormats& formats = processTextFormats();
        QCOMPARE(RecordLineFormatter(RecordLineFormatter::Format::Normal, ip, blanks, formats)
                     .line(record),
                 normal);
        QCOMPARE(RecordLineFormatter(RecordLineFormatter::Format::Dorvak, ip, blanks, formats)
                     .line(record),
                 dorvak);
    }

    // Lines built as bytes from the answer's own fields are the lines of the record's date and
    // time, for every calendar case: leap days, century years, before 2000, far ahead.
    void bytesFromWireFields_data() {
        QTest::addColumn<QDateTime>("time");
        for (const char* text :
             {"2000-01-01 00:00:00", "1999-12-31 23:59:59", "1970-01-01 00:00:00",
              "2000-02-29 12:00:00", "2004-02-29 23:59:59", "2100-02-28 08:00:00",
              "2100-03-01 08:00:00", "2011-03-05 08:30:05", "2024-12-31 18:45:09",
              "2255-12-31 23:59:59", "2300-06-15 10:10:10", "1601-01-01 00:00:00",
              "9999-12-31 23:59:59"})
            QTest::newRow(text) << QDateTime::fromString(QString::fromLatin1(text),
                                                         QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    void bytesFromWireFields() {
        QFETCH(QDateTime, time);
        wire::RecordView view;
        // The view holds the time only as the value wallSeconds gives for it. The expected text is
        // built from the QDateTime itself, so each row checks that the formatter gets the same
        // date and clock back from that value.
        view.seconds = wire::wallSeconds(time);
        view.terminalNumber = 7;
        view.stateCode = 4;
        view.enrollValue = 42;
        const QString date = time.toString(QStringLiteral("dd.MM.yyyy"));
        const QString clock = time.toString(QStringLiteral("HH:mm:ss"));
        const TextFormats& formats = processTextFormats();
        // appendLine adds to what the buffer already holds: "kept\r\n" must still be at the front
        // afterwards.
        QByteArray normal("kept\r\n");
        RecordLineFormatter(RecordLineFormatter::Format::Normal, QStringLiteral("10.0.0.1"), 2,
                            formats)
            .appendLine(normal, view);
        // With blanks 2 there are two spaces before the address. Terminal 7 and state 4 are padded
        // to "07" and "04", and enroll 42 to "00042".
        QCOMPARE(QString::fromUtf8(normal),
                 "kept\r\n00042 " + date + ' ' + clock + " 07 04  10.0.0.1\r\n");
        QByteArray dorvak;
        // Dorvak with an empty address: the line ends right after the time, and the date is year
        // first with '-' between its parts.
        RecordLineFormatter(RecordLineFormatter::Format::Dorvak, QString(), 1, formats)
            .appendLine(dorvak, view);
        QCOMPARE(QString::fromUtf8(dorvak), "007,0000000042,4," +
                                                time.toString(QStringLiteral("yyyy-MM-dd")) + ' ' +
                                                clock + "\r\n");
    }

    // An enroll number that travels as text (leading zeros, letters) and numbers outside the
    // usual widths are padded as the text they are, never cut.
    void bytesOfUnusualFields_data() {
        QTest::addColumn<QString>("enroll");
        QTest::addColumn<int>("machine");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("normal");
        QTest::newRow("text enroll") << "0012" << 1 << 0 << "00012 05.03.2011 08:30:05 01 00 ip";
        QTest::newRow("letters") << "A1" << 1 << 0 << "000A1 05.03.2011 08:30:05 01 00 ip";
        // Padding counts characters, not UTF-8 bytes: "Ş1" is two characters, so it gets three
        // zeros.
        QTest::newRow("Turkish letter") << "Ş1" << 1 << 0 << "000Ş1 05.03.2011 08:30:05 01 00 ip";
        // "-3" is already two characters long, so it fills the machine width with no zero added.
        QTest::newRow("negative machine") << "5" << -3 << 0 << "00005 05.03.2011 08:30:05 -3 00 ip";
        QTest::newRow("negative state") << "5" << 1 << -1 << "00005 05.03.2011 08:30:05 01 -1 ip";
        QTest::newRow("twenty digits") << "18446744073709551615" << 1 << 0
                                       << "18446744073709551615 05.03.2011 08:30:05 01 00 ip";
    }
    void bytesOfUnusualFields() {
        QFETCH(QString, enroll);
        QFETCH(int, machine);
        QFETCH(int, state);
        QFETCH(QString, normal);
        IRecordExt record;
        record.EnrollNumber = enroll;
        record.RecordTime = QDateTime(QDate(2011, 3, 5), QTime(8, 30, 5));
        record.TerminalNumber = machine;
        record.StateCode = state;
        const RecordLineFormatter formatter(RecordLineFormatter::Format::Normal,
                                            QStringLiteral("ip"), 1, processTextFormats());
        QCOMPARE(formatter.line(record), normal);
        // The same record as a number on the wire gives the same bytes.
        bool isNumber = false;
        const quint64 value = enroll.toULongLong(&isNumber);
        if (isNumber && QString::number(value) == enroll) {
            wire::RecordView view;
            view.seconds = wire::wallSeconds(record.RecordTime);
            view.terminalNumber = machine;
            view.stateCode = state;
            view.enrollValue = value;
            QByteArray bytes;
            formatter.appendLine(bytes, view);
            // The wire path's bytes match line() plus a CR LF, which line() leaves off.
            QCOMPARE(bytes, normal.toUtf8() + "\r\n");
        }
    }

    // The lines follow the process-wide separators in force when the formatter was made.
    void separatorsComeFromTheFormats() {
        // This is a fresh TextFormats, not the process-wide one, so the case neither depends on
        // nor changes what initTestCase set up.
        TextFormats formats;
        formats.dateSeparator = QLatin1Char('/');
        formats.timeSeparator = QLatin1Char('.');
        IRecordExt record;
        record.EnrollNumber = QStringLiteral("1");
        record.RecordTime = QDateTime(QDate(2011, 3, 5), QTime(8, 30, 5));
        record.TerminalNumber = 1;
        // StateCode is left unset and comes out as "00". With an empty address and one blank, the
        // line ends in a space.
        QCOMPARE(RecordLineFormatter(RecordLineFormatter::Format::Normal, QString(), 1, formats)
                     .line(record),
                 QStringLiteral("00001 05/03/2011 08.30.05 01 00 "));
    }

    void downloadFormats() {
        // Starts the process-wide formats from defaults and then sets separators that would clash,
        // ',' for decimals and '.' for thousands.
        processTextFormats() = TextFormats{};
        processTextFormats().decimalSeparator = QLatin1Char(',');
        processTextFormats().thousandSeparator = QLatin1Char('.');
        // The apply call overrides both of them: it clears the thousands separator and sets the
        // decimal, date and time separators and the patterns checked below. The process-wide
        // formats stay in this state for any later case.
        applyRecordTextFormats();
        const TextFormats& f = processTextFormats();
        QCOMPARE(f.thousandSeparator, QChar());
        QCOMPARE(f.decimalSeparator, QLatin1Char('.'));
        QCOMPARE(f.dateSeparator, QLatin1Char('.'));
        QCOMPARE(f.timeSeparator, QLatin1Char(':'));
        QCOMPARE(f.shortTimeFormat, QStringLiteral("HH:nn"));
        QCOMPARE(f.longTimeFormat, QStringLiteral("HH:nn:ss"));
        QCOMPARE(f.shortDateFormat, QStringLiteral("dd.mm.yyyy"));
    }
};

QTEST_GUILESS_MAIN(TestRecordLine)
#include "test_record_line.moc"
