/*
 * Tests the conversion of a terminal export file, either a workbook or a CSV with at least nine
 * columns, into record lines appended to veri.txt in a program folder. exportCellText renders
 * single cells and exportRecordLine builds and checks one line from the field, user and date-time
 * columns; applyConversionTextFormats fixes the separators they use. convertExportFile drives the
 * whole file: it reports through a ScriptedPrompt, a LineCollector and a Progress and returns the
 * row count. On any refusal it returns nullopt, leaves veri.txt as it was and still has an error
 * on the prompt. The commandLine cases run the built selvanor binary and check its exit status,
 * its output, the file's content and how it refuses a file already converted.
 */
#include "conversion.h"
#include "conversion_error.h"
#include "scripted_prompt.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The source tree is read from SELVANO_SOURCE_DIR, so the tests must run with it set to find the
// fixtures.
QString dataFile(const QString& name) {
    return qEnvironmentVariable("SELVANO_SOURCE_DIR") + QStringLiteral("/tests/data/xls/") + name;
}

// What the four records of the fixtures become.
const QStringList RecordLines = {
    QStringLiteral("00123 05.03.2011 08:30:00 01"),
    QStringLiteral("00007 05.03.2011 17:45:09 01"),
    QStringLiteral("1234567 06.03.2011 00:00:00 12"),
    QStringLiteral("00042 31.12.2010 23:59:59 03"),
};

// One line that veri.txt already holds before every conversion. Each case checks that it is still
// first, so conversion appends and never rewrites the file.
const QByteArray EarlierContent = "00001 01.01.2011 07:00:00 01 00 10.0.0.1\r\n";

// Puts CR LF after each line, the form veri.txt holds; an empty list gives an empty array.
QByteArray crlfLines(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// QVERIFY here returns from this helper only, but the failure is still recorded against the
// running test. The QFile closes at scope exit, so the bytes are on disk before the caller goes
// on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Starts from a default TextFormats on each call, so the cases get the conversion settings without
// touching the process-wide formats.
TextFormats conversionFormats() {
    TextFormats formats;
    applyConversionTextFormats(formats);
    return formats;
}

// Keeps the last (done, total) pair and the number of calls. The starting {-1, -1} stays only if
// step is never called.
class LastStep : public Progress {
public:
    void step(qint64 done, qint64 total) override {
        last = {done, total};
        ++steps;
    }
    QPair<qint64, qint64> last{-1, -1};
    int steps = 0;
};

// A program folder that already holds a veri.txt line, and the input files made on the fly.
class Folder {
public:
    // Writes EarlierContent at once, so every Folder starts with that one line; cases that need no
    // veri.txt remove it.
    Folder() { writeFile(veri(), EarlierContent); }
    // Ends in '/', the form that convertExportFile and --folder are given.
    QString path() const { return dir_.path() + QLatin1Char('/'); }
    QString veri() const { return dir_.filePath(QStringLiteral("veri.txt")); }
    QString input(const QString& name) const { return dir_.filePath(name); }

private:
    // The temporary folder and everything written into it are removed when the Folder goes out of
    // scope.
    QTemporaryDir dir_;
};

} // namespace

class TestConversion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Shows which fields applyConversionTextFormats forces and which it keeps. The thousands and
    // decimal separators and the short date format set here are all overwritten, while the long
    // time format survives.
    void formats() {
        TextFormats formats;
        formats.longTimeFormat = QStringLiteral("HH:nn:ss");
        formats.thousandSeparator = QLatin1Char(',');
        formats.decimalSeparator = QLatin1Char(',');
        formats.shortDateFormat = QStringLiteral("yyyy-mm-dd");
        applyConversionTextFormats(formats);
        QCOMPARE(formats.thousandSeparator, QChar());
        QCOMPARE(formats.decimalSeparator, QLatin1Char('.'));
        QCOMPARE(formats.dateSeparator, QLatin1Char('.'));
        QCOMPARE(formats.timeSeparator, QLatin1Char(':'));
        QCOMPARE(formats.shortDateFormat, QStringLiteral("dd.mm.yyyy"));
        QCOMPARE(formats.longDateFormat, QStringLiteral("dddd, dd mmmm yyyy"));
        QCOMPARE(formats.longTimeFormat, QStringLiteral("HH:nn:ss")); // left as it was
    }

    // Each row gives a cell kind, its raw value and the text exportCellText must return. Numbers
    // come out with no exponent or thousands separator and in their shortest form: "1e+20" becomes
    // twenty-one digits and "0.10000000000000001" becomes "0.1". Dates are day first with '.',
    // times use ':', and text is kept as it is, blanks included.
    void cellText_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << int(SheetCell::Kind::Integer) << "7"
                                 << "7";
        QTest::newRow("whole number") << int(SheetCell::Kind::Number) << "123"
                                      << "123";
        QTest::newRow("decimal") << int(SheetCell::Kind::Number) << "1.5"
                                 << "1.5";
        QTest::newRow("no thousands separator") << int(SheetCell::Kind::Number) << "1234567"
                                                << "1234567";
        QTest::newRow("no exponent") << int(SheetCell::Kind::Number) << "1e+20"
                                     << "100000000000000000000";
        QTest::newRow("shortest decimal") << int(SheetCell::Kind::Number) << "0.10000000000000001"
                                          << "0.1";
        QTest::newRow("date and time") << int(SheetCell::Kind::DateTime) << "2011-03-05 08:30:00"
                                       << "05.03.2011 08:30:00";
        // A date-time cell at midnight still prints its time, so a date-time cell always has both
        // parts.
        QTest::newRow("midnight keeps its time")
            << int(SheetCell::Kind::DateTime) << "2011-03-06 00:00:00"
            << "06.03.2011 00:00:00";
        QTest::newRow("date") << int(SheetCell::Kind::Date) << "2011-03-05"
                              << "05.03.2011";
        QTest::newRow("time") << int(SheetCell::Kind::Time) << "08:30:00"
                              << "08:30:00";
        QTest::newRow("text as it is") << int(SheetCell::Kind::Text) << " 05.03.2011 x"
                                       << " 05.03.2011 x";
        QTest::newRow("empty") << int(SheetCell::Kind::Empty) << ""
                               << "";
    }
    void cellText() {
        QFETCH(int, kind);
        QFETCH(QString, value);
        QFETCH(QString, text);
        // The kind travels through the data table as int and is cast back to SheetCell::Kind here.
        QCOMPARE(exportCellText({SheetCell::Kind(kind), value}, conversionFormats()), text);
    }

    // The user is zero-padded to five characters, the field to two and placed last, and the
    // date-time is kept with its trailing blanks dropped. For example, field "1" and user "123"
    // give "00123 … 01". Values already at or over their width, such as "1234567", "123" or
    // "00042", are kept whole.
    void recordLine_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("line");
        QTest::newRow("example") << "1"
                                 << "123"
                                 << "05.03.2011 08:30:00"
                                 << "00123 05.03.2011 08:30:00 01";
        QTest::newRow("user 7") << "1"
                                << "7"
                                << "05.03.2011 08:30:00"
                                << "00007 05.03.2011 08:30:00 01";
        QTest::newRow("seven digits whole") << "1"
                                            << "1234567"
                                            << "05.03.2011 08:30:00"
                                            << "1234567 05.03.2011 08:30:00 01";
        QTest::newRow("long field whole") << "123"
                                          << "5"
                                          << "05.03.2011 08:30:00"
                                          << "00005 05.03.2011 08:30:00 123";
        QTest::newRow("empty field") << ""
                                     << "5"
                                     << "05.03.2011 08:30:00"
                                     << "00005 05.03.2011 08:30:00 00";
        QTest::newRow("zeros kept") << "01"
                                    << "00042"
                                    << "31.12.2010 23:59:59"
                                    << "00042 31.12.2010 23:59:59 01";
        QTest::newRow("trailing blanks") << "1"
                                         << "5"
                                         << "05.03.2011 08:30:00  "
                                         << "00005 05.03.2011 08:30:00 01";
    }
    void recordLine() {
        QFETCH(QString, field);
        QFETCH(QString, user);
        QFETCH(QString, dateTime);
        QFETCH(QString, line);
        // The last argument is the row number. It appears only in messages, as the "Satır 7: "
        // prefix in rejectsRow shows.
        QCOMPARE(exportRecordLine(field, user, dateTime, 2), line);
    }

    // Each row is wrong in one column, and the message column holds a fragment the error text must
    // contain. The date-time must be two-digit day, two-digit month, a year of digits other than
    // 0000 and a full h:m:s time, separated by '.', ' ' and ':'. The short form, a date alone, the
    // ISO form, a letter O, an hour of 24 and trailing text are all refused.
    void rejectsRow_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("message");
        const QString ok = QStringLiteral("05.03.2011 08:30:00");
        QTest::newRow("no user") << "1"
                                 << "" << ok << "sicil numarası yok";
        QTest::newRow("blank in user") << "1"
                                       << "12 3" << ok << "boşluk";
        QTest::newRow("line end in user") << "1"
                                          << "12\r\n00009" << ok << "boşluk";
        QTest::newRow("control in field") << "1\x01"
                                          << "5" << ok << "denetim karakteri";
        QTest::newRow("no date") << "1"
                                 << "5"
                                 << ""
                                 << "tarih-saat yok";
        QTest::newRow("blank date") << "1"
                                    << "5"
                                    << "   "
                                    << "tarih-saat yok";
        QTest::newRow("short form") << "1"
                                    << "5"
                                    << "5.3.2011 8:30"
                                    << "geçerli değil";
        QTest::newRow("date only") << "1"
                                   << "5"
                                   << "05.03.2011"
                                   << "geçerli değil";
        QTest::newRow("no such day") << "1"
                                     << "5"
                                     << "32.01.2011 08:30:00"
                                     << "geçerli değil";
        QTest::newRow("no such month") << "1"
                                       << "5"
                                       << "05.13.2011 08:30:00"
                                       << "geçerli değil";
        QTest::newRow("no such hour") << "1"
                                      << "5"
                                      << "05.03.2011 24:00:00"
                                      << "geçerli değil";
        QTest::newRow("ISO form") << "1"
                                  << "5"
                                  << "2011-03-05 08:30:00"
                                  << "geçerli değil";
        QTest::newRow("other separator") << "1"
                                         << "5"
                                         << "05.03.2011T08:30:00"
                                         << "geçerli değil";
        QTest::newRow("letter O in the year") << "1"
                                              << "5"
                                              << "05.03.2O11 08:30:00"
                                              << "geçerli değil";
        QTest::newRow("negative year") << "1"
                                       << "5"
                                       << "05.03.-201 08:30:00"
                                       << "geçerli değil";
        // The control characters in the value show up escaped as \r\n inside the quoted value, so
        // the message stays on one line.
        QTest::newRow("line end in the year") << "1"
                                              << "5"
                                              << "05.03.20\r\n1 08:30:00"
                                              << "\"05.03.20\\r\\n1 08:30:00\" geçerli değil";
        QTest::newRow("year 0000") << "1"
                                   << "5"
                                   << "05.03.0000 08:30:00"
                                   << "geçerli değil";
        QTest::newRow("letter in the minutes") << "1"
                                               << "5"
                                               << "05.03.2011 08:3O:00"
                                               << "geçerli değil";
        QTest::newRow("more after the time") << "1"
                                             << "5"
                                             << "05.03.2011 08:30:00 x"
                                             << "geçerli değil";
    }
    void rejectsRow() {
        QFETCH(QString, field);
        QFETCH(QString, user);
        QFETCH(QString, dateTime);
        QFETCH(QString, message);
        try {
            exportRecordLine(field, user, dateTime, 7);
            QFAIL("accepted");
        } catch (const ConversionError& e) {
            // Every refused row gives a BadSheet error whose text starts with the row number that
            // was passed in.
            QCOMPARE(e.kind(), ConversionError::Kind::BadSheet);
            QVERIFY2(e.text().startsWith(QStringLiteral("Satır 7: ")), qPrintable(e.text()));
            QVERIFY2(e.text().contains(message), qPrintable(e.text()));
        }
    }

    // The same records as a workbook with dates as text, as one with date cells, and as the
    // terminal's own CSV (comma or semicolon) give the same lines.
    void converts_data() {
        QTest::addColumn<QString>("source");
        // A non-empty csv means these bytes are written to a file of that name in the folder, and
        // that file becomes the source; otherwise source is a fixture path.
        QTest::addColumn<QByteArray>("csv"); // written to the program folder when not empty
        QTest::newRow("workbook, dates as text")
            << dataFile("records-text-dates.xls") << QByteArray();
        QTest::newRow("workbook, date cells") << dataFile("records-date-cells.xls") << QByteArray();
        QTest::newRow("CSV") << dataFile("csv/records.csv") << QByteArray();
        // The fixture is read while the data is set up, to derive the two variants below from it.
        // The replace turns every comma into ';', including any comma within a value.
        QFile records(dataFile("csv/records.csv"));
        QVERIFY(records.open(QIODevice::ReadOnly));
        const QByteArray csv = records.readAll();
        QTest::newRow("CSV with semicolons") << "export.CSV" << QByteArray(csv).replace(',', ';');
        QTest::newRow("CSV with blank lines")
            << "blank.csv" << QByteArray(csv).replace("\r\n2,", "\r\n\r\n2,") + "\r\n\r\n";
    }
    void converts() {
        QFETCH(QString, source);
        QFETCH(QByteArray, csv);
        Folder folder;
        if (!csv.isEmpty()) {
            source = folder.input(source);
            writeFile(source, csv);
        }
        ScriptedPrompt prompt;
        // The collector starts with a line from an earlier run. Afterwards it holds only the four
        // new lines, so conversion replaces its content rather than adding to it.
        LineCollector memo;
        memo.addLine(QStringLiteral("a line of an earlier download"));
        LastStep progress;
        const auto lines =
            convertExportFile(folder.path(), source, conversionFormats(), prompt, memo, progress);
        // The result is the number of records converted, and a success shows nothing on the
        // prompt.
        QCOMPARE(lines, std::optional<int>(4));
        QCOMPARE(prompt.texts(), QStringList());
        QCOMPARE(memo.lines(), RecordLines);
        QCOMPARE(readAll(folder.veri()), EarlierContent + crlfLines(RecordLines));
        // The last progress call reports done equal to total, and total is at least the four
        // records.
        QCOMPARE(progress.last,
                 (QPair<qint64, qint64>(progress.last.second, progress.last.second)));
        QVERIFY(progress.last.second >= 4);
        // Nothing goes to the second record file or the monthly backup.
        QVERIFY(!QFile::exists(folder.input(QStringLiteral("veri2.txt"))));
        QVERIFY(!QFile::exists(folder.input(QStringLiteral("yedek_selvanor"))));
    }

    // A file with only its title row converts to 0 lines. The collector is still emptied, and
    // veri.txt keeps only EarlierContent.
    void titleRowOnly_data() {
        QTest::addColumn<QString>("source");
        QTest::newRow("workbook") << dataFile("title-only.xls");
        QTest::newRow("CSV") << dataFile("csv/title-only.csv");
    }
    void titleRowOnly() {
        QFETCH(QString, source);
        Folder folder;
        ScriptedPrompt prompt;
        LineCollector memo;
        memo.addLine(QStringLiteral("a line of an earlier download"));
        NullProgress progress;
        QCOMPARE(
            convertExportFile(folder.path(), source, conversionFormats(), prompt, memo, progress),
            std::optional<int>(0));
        QCOMPARE(prompt.texts(), QStringList());
        QCOMPARE(memo.lines(), QStringList());
        QCOMPARE(readAll(folder.veri()), EarlierContent);
    }

    // With veri.txt removed, the first run creates it. convertExportFile appends the same workbook
    // again on the second run; the duplicate check lives only in the command line (see
    // commandLineTwice). The collector ends with one run's lines because each run replaces them.
    void twiceAppendsTwice() {
        Folder folder;
        QFile::remove(folder.veri());
        ScriptedPrompt prompt;
        LineCollector memo;
        NullProgress progress;
        for (int run = 0; run < 2; ++run)
            QCOMPARE(convertExportFile(folder.path(), dataFile("records-date-cells.xls"),
                                       conversionFormats(), prompt, memo, progress),
                     std::optional<int>(4));
        QCOMPARE(memo.lines(), RecordLines);
        QCOMPARE(readAll(folder.veri()), crlfLines(RecordLines + RecordLines));
    }

    // Each bad input gives a clear message, leaves veri.txt as it was and this process alive.
    void rejectsFile_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("content"); // written to the program folder when not empty
        // When cannotOpen is true, the prompt must show that fixed message before the error entry.
        QTest::addColumn<bool>("cannotOpen");    // "Hata....Excele bağlanamadı..." first
        QTest::addColumn<QString>("reason");
        // What the collector must hold afterwards. It keeps the earlier line when the file fails
        // before its sheet is read, is empty when the sheet is refused for its columns, and holds
        // the lines of the rows before a bad row.
        QTest::addColumn<QStringList>("memo");
        const QStringList earlier = {QStringLiteral("a line of an earlier download")};
        const QStringList none;
        const QByteArray title = "No,Makine,Sicil,Ad,Kart,Mod,GC,Dog,Tarih\r\n";
        QTest::newRow("not a workbook") << "text.xls" << QByteArray("just some text\n") << true
                                        << "Excel 97-2003 çalışma kitabı değil" << earlier;
        QTest::newRow("empty workbook")
            << "empty.xls" << QByteArray() << true << "dosya boş" << earlier;
        // The path contains '/', so rejectsFile uses it as given and creates nothing.
        QTest::newRow("missing file")
            << "/nonexistent/export.xls" << QByteArray() << true << "dosya yok" << earlier;
        QTest::newRow("no Sayfa1") << dataFile("no-sayfa1.xls") << QByteArray() << false
                                   << "\"Sayfa1\" adlı sayfa yok" << earlier;
        // Eight columns is one too few. The collector has already been emptied, but no line is
        // added.
        QTest::newRow("eight columns")
            << dataFile("narrow.xls") << QByteArray() << false << "en az 9 sütun" << none;
        // The row before the bad one reaches the collector, yet veri.txt keeps only
        // EarlierContent. Lines are written to the file only after the whole sheet passes.
        QTest::newRow("malformed date")
            << dataFile("malformed-date.xls") << QByteArray() << false
            << "Satır 3: 9. sütundaki tarih-saat \"5.3.2011 8:30\" geçerli değil"
            << QStringList{QStringLiteral("00123 05.03.2011 08:30:00 01")};
        // Damaged workbooks must be refused as files that cannot be opened, and this process must
        // stay alive. For the last three only ": " is checked in the message.
        QTest::newRow("crash") << dataFile("hostile/two-dimension-records.xls") << QByteArray()
                               << true << "Excel 97-2003 çalışma kitabı değil" << earlier;
        QTest::newRow("4 GB") << dataFile("hostile/repeated-dimension-records.xls") << QByteArray()
                              << true << ": " << earlier;
        QTest::newRow("no handle") << dataFile("hostile/label-length-overrun.xls") << QByteArray()
                                   << true << ": " << earlier;
        QTest::newRow("over-read") << dataFile("hostile/directory-name-overrun.xls") << QByteArray()
                                   << true << ": " << earlier;
        // An empty CSV is refused before the collector is touched, so the earlier line stays.
        QTest::newRow("CSV, empty")
            << "empty.csv" << QByteArray() << false << "CSV dosyası boş" << earlier;
        QTest::newRow("CSV, eight columns")
            << dataFile("csv/narrow.csv") << QByteArray() << false << "en az 9 sütun" << none;
        QTest::newRow("CSV, malformed date")
            << dataFile("csv/malformed-date.csv") << QByteArray() << false
            << "Satır 3: " << QStringList{QStringLiteral("00123 05.03.2011 08:30:00 01")};
        // An empty ninth column and a row of only three columns both count as having no date-time.
        QTest::newRow("CSV, no date") << "nodate.csv" << title + "1,1,5,A,0,1,0,1,\r\n"
                                      << false << "Satır 2: 9. sütunda tarih-saat yok" << none;
        QTest::newRow("CSV, short row") << "short.csv" << title + "1,1,5\r\n"
                                        << false << "Satır 2: 9. sütunda tarih-saat yok" << none;
        QTest::newRow("CSV, no user")
            << "nouser.csv" << title + "1,1,,A,0,1,0,1,05.03.2011 08:30:00\r\n"
            << false << "Satır 2: 3. sütunda sicil numarası yok" << none;
        // One row with the letter O in its year refuses the whole file. The good row before it
        // reaches the collector but not veri.txt.
        QTest::newRow("CSV, a year that is not digits refuses the whole file")
            << "year.csv"
            << title + "1,1,5,A,0,1,0,1,05.03.2011 08:30:00\r\n1,1,6,B,0,1,0,1,05.03.2O11 "
                       "08:31:00\r\n"
            << false << "Satır 3: 9. sütundaki tarih-saat \"05.03.2O11 08:31:00\" geçerli değil"
            << QStringList{QStringLiteral("00005 05.03.2011 08:30:00 01")};
        // A quote that never closes is found before any row is used, so the collector keeps its
        // earlier line.
        QTest::newRow("CSV, open quote")
            << "quote.csv" << title + "1,1,\"5,A,0,1,0,1,05.03.2011 08:30:00\r\n"
            << false << "tırnak kapanmıyor" << earlier;
        // The second line is 1000 commas, a row of 1001 empty cells, and it is refused as a sheet
        // too big.
        QTest::newRow("CSV, far too wide")
            << "wide.csv" << title + QByteArray(1000, ',') << false << "sayfa çok büyük" << earlier;
    }
    void rejectsFile() {
        QFETCH(QString, source);
        QFETCH(QByteArray, content);
        QFETCH(bool, cannotOpen);
        QFETCH(QString, reason);
        QFETCH(QStringList, memo);
        Folder folder;
        // Whether the file is written depends on a '/' in the name, not on the content. Bare names
        // are written into the folder even with empty content, which is how "empty.xls" and
        // "empty.csv" become empty files.
        if (!source.contains(QLatin1Char('/'))) {
            source = folder.input(source);
            writeFile(source, content);
        }
        ScriptedPrompt prompt;
        LineCollector lines;
        lines.addLine(QStringLiteral("a line of an earlier download"));
        NullProgress progress;
        QCOMPARE(
            convertExportFile(folder.path(), source, conversionFormats(), prompt, lines, progress),
            std::nullopt);
        const QList<ScriptedPrompt::Entry> entries = prompt.entries();
        // There is exactly one error entry, with one message entry before it when the file could
        // not be opened.
        QCOMPARE(entries.size(), cannotOpen ? 2 : 1);
        if (cannotOpen) {
            QCOMPARE(entries.first().kind, ScriptedPrompt::Kind::Message);
            QCOMPARE(entries.first().text, QStringLiteral("Hata....Excele bağlanamadı..."));
        }
        QCOMPARE(entries.last().kind, ScriptedPrompt::Kind::Error);
        QVERIFY2(entries.last().text.contains(reason), qPrintable(entries.last().text));
        QCOMPARE(lines.lines(), memo);
        QCOMPARE(readAll(folder.veri()), EarlierContent);
    }

    // A folder named veri.txt makes the record file impossible to open. convertExportFile turns
    // that failure into one error naming veri.txt and returns nullopt.
    void recordFileError() {
        Folder folder;
        QFile::remove(folder.veri());
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("veri.txt"))); // cannot be opened
        ScriptedPrompt prompt;
        LineCollector memo;
        NullProgress progress;
        QCOMPARE(convertExportFile(folder.path(), dataFile("csv/records.csv"), conversionFormats(),
                                   prompt, memo, progress),
                 std::nullopt);
        QCOMPARE(prompt.texts(ScriptedPrompt::Kind::Error).size(), 1);
        QVERIFY(prompt.texts().first().contains(QLatin1String("veri.txt")));
    }

    // Runs the built binary from SELVANO_BIN_DIR as "convert --folder <folder>" followed by the
    // arguments. A good file exits 0 and prints the line count, a refused file exits 1 with the
    // error on stderr, and no file at all exits 2 with the usage text.
    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("converts") << QStringList{dataFile("records-date-cells.xls")} << 0 << "4\n"
                                  << "";
        QTest::newRow("title row only") << QStringList{dataFile("title-only.xls")} << 0 << "0\n"
                                        << "";
        QTest::newRow("damaged") << QStringList{dataFile("hostile/label-length-overrun.xls")} << 1
                                 << ""
                                 << "Hata....Excele bağlanamadı...\n" +
                                        dataFile("hostile/label-length-overrun.xls") +
                                        ": çalışma kitabı bozuk (açıldı ama kullanılamıyor)\n";
        QTest::newRow("bad row") << QStringList{dataFile("malformed-date.xls")} << 1 << ""
                                 << "Satır 3: ";
        QTest::newRow("no file") << QStringList() << 2 << ""
                                 << "usage: selvanor convert";
    }
    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        Folder folder;
        QProcess selvanor;
        selvanor.start(
            qEnvironmentVariable("SELVANO_BIN_DIR") + QStringLiteral("/selvanor"),
            QStringList{QStringLiteral("convert"), QStringLiteral("--folder"), folder.path()} +
                arguments);
        // A run that takes longer than 60 seconds fails the case.
        QVERIFY(selvanor.waitForFinished(60000));
        QCOMPARE(selvanor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(selvanor.exitCode(), status);
        QCOMPARE(QString::fromUtf8(selvanor.readAllStandardOutput()), out);
        const QString errors = QString::fromUtf8(selvanor.readAllStandardError());
        // An empty err means stderr must be empty; otherwise only the start of stderr is compared.
        QVERIFY2(err.isEmpty() ? errors.isEmpty() : errors.startsWith(err), qPrintable(errors));
        // veri.txt gains the four lines only in the case that printed "4".
        QCOMPARE(readAll(folder.veri()),
                 EarlierContent + (out == QLatin1String("4\n") ? crlfLines(RecordLines) : ""));
    }

    // The same content a second time, under another name too: refused unless --again.
    void commandLineTwice_data() {
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("times");
        QTest::newRow("same file") << QStringList() << 1 << 1;
        QTest::newRow("a copy") << QStringList{"copy"} << 1 << 1;
        QTest::newRow("--again") << QStringList{"--again"} << 0 << 2;
    }
    void commandLineTwice() {
        QFETCH(QStringList, second);
        QFETCH(int, status);
        QFETCH(int, times);
        Folder folder;
        const QString file = dataFile("csv/records.csv");
        const QString copy = folder.input("kopya.csv");
        QVERIFY(QFile::copy(file, copy));
        // Runs the binary once and returns its exit code and stderr. No timeout or exit status is
        // checked here.
        auto convert = [&](const QStringList& arguments) {
            QProcess selvanor;
            selvanor.start(qEnvironmentVariable("SELVANO_BIN_DIR") + QStringLiteral("/selvanor"),
                           QStringList{"convert", "--folder", folder.path()} + arguments);
            selvanor.waitForFinished(60000);
            return std::make_pair(selvanor.exitCode(),
                                  QString::fromUtf8(selvanor.readAllStandardError()));
        };
        // The first run must succeed; once then holds EarlierContent plus the lines that run
        // appended.
        QCOMPARE(convert({file}).first, 0);
        const QByteArray once = readAll(folder.veri());
        QStringList arguments = second;
        // The word "copy" becomes the copy's path. When the copy is not in the list, the original
        // file is added, so "--again" runs on the original and "same file" runs it alone.
        arguments.replaceInStrings("copy", copy);
        if (!arguments.contains(copy))
            arguments << file;
        const auto [code, errors] = convert(arguments);
        QCOMPARE(code, status);
        // A refusal must name --again on stderr as the way to convert the file anyway.
        if (status == 1)
            QVERIFY2(errors.startsWith("Bu dosya ") &&
                         errors.contains(" tarihinde aktarıldı. Yine de aktarılsın mı?") &&
                         errors.contains("--again"),
                     qPrintable(errors));
        // added is what the first run appended. A times of 1 means the second run added nothing,
        // so a copy under another name is recognised too; 2 means --again appended the same lines
        // a second time.
        const QByteArray added = once.mid(EarlierContent.size());
        QCOMPARE(readAll(folder.veri()), EarlierContent + added.repeated(times));
    }
};

QTEST_GUILESS_MAIN(TestConversion)
#include "test_conversion.moc"
