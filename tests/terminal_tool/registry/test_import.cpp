// Taking over an old installation: Access tables read through mdbtools, the mapping of table
// Terminal's columns, the merge into an existing list and the copy of the settings.

#include "cli/import_commands.h"

#include "access_file.h"

#include "cli/commands.h"
#include "ini_file.h"
#include "prompt.h"
#include "scripted_prompt.h"
#include "terminal_registry.h"
#include "test_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A real Access file, committed with the tests so a clean checkout has it.
QString accessSample() {
    // The path depends on SELVANO_SOURCE_DIR: when the variable is unset, qEnvironmentVariable
    // yields an empty string and the path starts at the root, so readsRealAccessFile fails at its
    // existence check with the path it tried in the message.
    return qEnvironmentVariable("SELVANO_SOURCE_DIR") +
           QStringLiteral("/tests/data/access/access-sample.mdb");
}

// Only name, number, address and port vary between calls; type, serial settings and password are
// the same for every record, so a merge test sees records differ only where it means them to, and
// id is left at its default.
TerminalRecord terminal(const QString& name, const QString& no, const QString& ip,
                        const QString& port) {
    TerminalRecord t;
    t.terminalNo = no;
    t.name = name;
    t.tip = QStringLiteral("ethernet");
    t.comPort = QStringLiteral("1");
    t.comBaud = QStringLiteral("9600");
    t.ip = ip;
    t.netPort = port;
    t.password = QStringLiteral("0");
    return t;
}

// The old program's table Terminal as Access holds it, with the columns the old program made.
QByteArray oldTerminalTable() {
    using C = AccessColumn;
    // TerminalNo and NetPort are Long so the reader has to turn numbers back into text; every
    // other column is Text, which accessDatabase stores as UTF-16.
    const QList<AccessColumn> columns{
        {"ID", C::Long},  {"TerminalNo", C::Long}, {"Terminal", C::Text},
        {"Tip", C::Text}, {"ComPort", C::Text},    {"ComBaud", C::Text},
        {"Ip", C::Text},  {"NetPort", C::Long},    {"Sifre", C::Text}};
    // Each row tests an edge: the first has non-ASCII letters, the second a null Ip, and the third
    // an empty Ip, double quotes inside the name and a null Sifre.
    return accessDatabase(
        "Terminal", columns,
        {{7, 1, "Giriş Kapısı", "ethernet", "1", "9600", "10.0.0.5", 5005, "731586"},
         {8, 2, "Yemekhane", "com", "3", "19200", QVariant(), 4370, "0"},
         {12, 3, "Depo \"Arka\"", "usb", "1", "9600", "", 5005, QVariant()}});
}
// Must equal the number of rows in oldTerminalTable; the command and prompt tests compare registry
// sizes and output line counts against it.
constexpr int kOldTerminals = 3;

} // namespace

// Each slot makes its own QTemporaryDir, removed when the slot returns, so no test sees files left
// by another.
class TestImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsRealAccessFile() {
        // QVERIFY2 prints the path, so a wrong SELVANO_SOURCE_DIR shows up here and not as a
        // confusing read error.
        QVERIFY2(QFile::exists(accessSample()), qPrintable(accessSample()));
        const AccessTable t = readAccessTable(accessSample(), QStringLiteral("DateTest"));
        // Column order must follow the table's own order, not alphabetical order.
        QCOMPARE(t.columns, (QStringList{"IDCol", "DateTimeCol", "DateCol", "TimeCol",
                                         "LongTextCol", "ShortTextCol"}));
        QCOMPARE(t.rows.size(), 6);
        // Date-only and time-only columns are expected as full date and time text, the same as the
        // date-time column.
        QCOMPARE(t.rows[0], (QStringList{"1", "2021-12-02 00:00:00", "2021-12-02 00:00:00",
                                         "2021-12-02 00:00:00", "Hello", "Hello"}));
        // A memo holding a line end stays one value of one row.
        QCOMPARE(t.rows[5][4], QStringLiteral("New line\r\nin field"));
        QCOMPARE(t.rows[5][5], QStringLiteral("No new line"));
    }

    // An Access file that really holds the old program's table, read by mdbtools itself.
    void readsTerminalTableOfAnAccessFile() {
        QTemporaryDir dir;
        const QString mdb = dir.filePath("Data.mdb");
        QVERIFY(writeFileBytes(mdb, oldTerminalTable()));
        // Called without a tool argument, unlike unreadableSourcesSayWhy, so the reader's default
        // tool is the one used.
        const AccessTable table = readAccessTable(mdb, QStringLiteral("Terminal"));
        QCOMPARE(table.columns, (QStringList{"ID", "TerminalNo", "Terminal", "Tip", "ComPort",
                                             "ComBaud", "Ip", "NetPort", "Sifre"}));
        // The mapping goes by column name, so the extra ID column is read but not used.
        const QList<TerminalRecord> rows = terminalsFromTable(table);
        QCOMPARE(rows.size(), kOldTerminals);
        const auto values = [](const TerminalRecord& t) {
            return QStringList{t.terminalNo, t.name, t.tip,     t.comPort,
                               t.comBaud,    t.ip,   t.netPort, t.password};
        };
        // The Long values 1 and 5005 come back as the texts "1" and "5005".
        QCOMPARE(values(rows[0]), (QStringList{"1", "Giriş Kapısı", "ethernet", "1", "9600",
                                               "10.0.0.5", "5005", "731586"}));
        // A null Ip in the Access row is expected as an empty string, not as a missing value.
        QCOMPARE(values(rows[1]),
                 (QStringList{"2", "Yemekhane", "com", "3", "19200", "", "4370", "0"}));
        // The empty Ip and the null Sifre must both become "", and the quotes in the name must
        // survive the export and its parsing.
        QCOMPARE(values(rows[2]),
                 (QStringList{"3", "Depo \"Arka\"", "usb", "1", "9600", "", "5005", ""}));
        // The old ID of 7 is not carried over; the record id stays empty for the registry to
        // assign.
        QVERIFY(rows[0].id.isEmpty());
    }

    // The tool column lets one case point at a program that does not exist; the others use the
    // normal tool name.
    void unreadableSourcesSayWhy_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("expected");
        // The file exists and is valid, but has no table named Terminal, only DateTest.
        QTest::newRow("no table") << accessSample() << "Terminal"
                                  << "mdb-export"
                                  << "Table Terminal does not exist";
        QTest::newRow("no file") << "/nonexistent/Data.mdb"
                                 << "Terminal"
                                 << "mdb-export"
                                 << "bulunamadı";
        QTest::newRow("not an Access file")
            << qEnvironmentVariable("SELVANO_SOURCE_DIR") + "/README.md"
            << "Terminal"
            << "mdb-export"
            << "okunamadı";
        // The file and the table are both valid here, so only the missing program can cause the
        // error.
        QTest::newRow("no mdbtools") << accessSample() << "DateTest"
                                     << "/nonexistent/mdb-export"
                                     << "mdbtools";
    }
    // Every case has to throw std::runtime_error; a normal return reaches QFAIL, and any other
    // exception type escapes the catch and fails the test.
    void unreadableSourcesSayWhy() {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QString, tool);
        QFETCH(QString, expected);
        try {
            readAccessTable(file, table, tool);
            QFAIL("no error");
        } catch (const std::runtime_error& e) {
            // A substring check, not equality, so the message can carry more text, such as the
            // path, around the expected part.
            QVERIFY2(QString::fromUtf8(e.what()).contains(expected), e.what());
        }
    }

    // Feeds CSV text straight to parseAccessExport, so column mapping is tested without any Access
    // file or external tool.
    void mapsColumnsOfAnySpelling_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("expected"); // no, name, tip, port, baud, ip, net, sifre
        // CRLF line ends, quoted text fields and bare numbers.
        QTest::newRow("as written by the editor")
            << QByteArray("ID,TerminalNo,Terminal,Tip,ComPort,ComBaud,Ip,NetPort,Sifre\r\n"
                          "7,3,\"Giriş Kapısı\",\"ethernet\",\"1\",\"9600\",\"10.0.0.5\",5005,"
                          "\"731586\"\r\n")
            << QStringList{"3",    "Giriş Kapısı", "ethernet", "1",
                           "9600", "10.0.0.5",     "5005",     "731586"};
        // Lower-case headers in another order, with the unknown column notlar and LF line ends:
        // the mapping must ignore case and position, and drop what it does not know.
        QTest::newRow("lower case, other order, extra column")
            << QByteArray("sifre,ip,netport,notlar,terminal,tip,terminalno,comport,combaud\n"
                          "\"0\",\"192.168.1.9\",4370,\"x\",\"Yemekhane\",\"com\",2,\"3\","
                          "\"19200\"\n")
            << QStringList{"2", "Yemekhane", "com", "3", "19200", "192.168.1.9", "4370", "0"};
        // Blanks are trimmed, for example "  Depo " becomes "Depo" and " 4" becomes "4"; the tip,
        // port, baud, net and sifre columns are absent and come out as "".
        QTest::newRow("blanks around values, missing columns empty")
            << QByteArray("Terminal,IP,TerminalNo\n\"  Depo \",\" 10.1.1.1 \",\" 4\"\n")
            << QStringList{"4", "Depo", "", "", "", "10.1.1.1", "", ""};
        // A doubled quote inside a quoted field stands for one quote character.
        QTest::newRow("quote inside a name")
            << QByteArray("Terminal,TerminalNo\n\"A \"\"B\"\" kapı\",1\n")
            << QStringList{"1", "A \"B\" kapı", "", "", "", "", "", ""};
    }
    void mapsColumnsOfAnySpelling() {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, expected);
        const QList<TerminalRecord> rows = terminalsFromTable(parseAccessExport(csv));
        QCOMPARE(rows.size(), 1);
        const TerminalRecord& t = rows.first();
        QCOMPARE((QStringList{t.terminalNo, t.name, t.tip, t.comPort, t.comBaud, t.ip, t.netPort,
                              t.password}),
                 expected);
        // This holds even in the first row, whose CSV has an ID column with 7.
        QVERIFY(t.id.isEmpty());
    }

    void tableWithoutTerminalColumnIsRefused() {
        // A table without a Terminal column is refused during mapping; an empty export is already
        // refused by parseAccessExport itself.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 terminalsFromTable(parseAccessExport("ID,Ad\n1,\"x\"\n")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, parseAccessExport(""));
    }

    void mergesIntoExistingList() {
        QTemporaryDir dir;
        QString error;
        // createStore takes the folder with a trailing slash, and the registry then opens Data.db
        // inside it.
        QVERIFY2(TerminalRegistry::createStore(dir.path() + '/', &error), qPrintable(error));
        TerminalRegistry registry(dir.filePath(QStringLiteral("Data.db")));
        registry.insert(terminal("Giriş", "1", "10.0.0.1", "5005"));
        registry.insert(terminal("Çıkış", "2", "10.0.0.2", "5005"));

        // The terminal number "bir" is not numeric; this entry is the one expected to fail and to
        // be reported together with the bad value.
        TerminalRecord badNumber = terminal("Bozuk", "bir", "10.0.0.9", "5005");
        // Expected outcome for each entry: "01" matches the stored 1 and is skipped; Çıkış at a
        // new address is imported; Bozuk fails; the first Yemekhane is imported and the second is
        // skipped, which gives 2 imported, 2 skipped and 1 failed.
        const QList<TerminalRecord> old{
            terminal("Giriş", "01", "10.0.0.1", "5005"), // the same terminal, number written 01
            terminal("Çıkış", "2", "10.0.0.3", "5005"),  // same name, another address: kept
            badNumber,
            terminal("Yemekhane", "3", "10.0.0.4", "4370"),
            terminal("Yemekhane", "3", "10.0.0.4", "4370"), // twice in the old file
        };
        LineCollector out;
        const ImportCounts counts = importTerminals(registry, old, out);
        QCOMPARE(counts.imported, 2);
        QCOMPARE(counts.skipped, 2);
        QCOMPARE(counts.failed, 1);
        QCOMPARE(out.lines().size(), 5);
        QVERIFY(out.lines()[0].startsWith(QStringLiteral("zaten var, atlandı: Giriş")));
        QVERIFY(out.lines()[2].startsWith(QStringLiteral("eklenemedi: Bozuk")));
        QVERIFY(out.lines()[2].contains(QStringLiteral("bir")));

        QStringList names;
        for (const TerminalRecord& t : registry.list())
            names << t.name + QLatin1Char('@') + t.ip;
        // QStringList::sort compares UTF-16 code units with case sensitivity, so Ç (U+00C7) sorts
        // after Y and both Çıkış entries come last.
        names.sort();
        // Giriş appears once, which shows that "01" and "1" were treated as the same number.
        QCOMPARE(names, (QStringList{"Giriş@10.0.0.1", "Yemekhane@10.0.0.4", "Çıkış@10.0.0.2",
                                     "Çıkış@10.0.0.3"}));
    }

    void copiesOldSettingsKeepingOtherLines() {
        QTemporaryDir dir;
        const QString oldIni = dir.filePath(QStringLiteral("old.ini"));
        const QString newIni = dir.filePath(QStringLiteral("new.ini"));
        QVERIFY(writeFileBytes(oldIni, "[Options]\r\nveriDosya2=1\r\ndorvak=\r\n[Login]\r\n"
                                       "Server=pdks\r\n[Other]\r\nx=y\r\n"));
        QVERIFY(writeFileBytes(newIni, "; mine\n[Options]\nveriDosya2=0\nveriSil=1\n"));
        // Expected: only the Options and Login keys are copied, in the old file's order, and
        // dorvak is copied even though its value is empty; Other/x is not copied.
        const QStringList copied = copyOldSettings(oldIni, newIni);
        QCOMPARE(copied, (QStringList{"Options/veriDosya2", "Options/dorvak", "Login/Server"}));
        IniFile result(newIni);
        QVERIFY(result.load());
        QCOMPARE(result.value("Options", "veriDosya2"), QStringLiteral("1"));
        // A key that is only in the new file must keep its value after the merge.
        QCOMPARE(result.value("Options", "veriSil"), QStringLiteral("1")); // not in the old file
        QVERIFY(result.contains("Options", "dorvak"));
        QCOMPARE(result.value("Login", "Server"), QStringLiteral("pdks"));
        QVERIFY(!result.contains("Other", "x"));
        // The new file keeps its own leading comment and LF lines although the old file uses CRLF.
        QVERIFY(readFileBytes(newIni).startsWith("; mine\n"));
    }

    // The whole command on an old folder: a first import, then a second that finds
    // everything there.
    void commandImportsOnceAndReportsIt() {
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("old"));
        const QString target = dir.filePath(QStringLiteral("new")) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(old) && QDir().mkpath(target));
        QVERIFY(writeFileBytes(old + "/Data.mdb", oldTerminalTable()));
        QVERIFY(writeFileBytes(old + "/Settings.ini", "[Options]\r\nveriSil=1\r\n"));
        QCOMPARE(runImport(target, {old}), 0);
        // The second run must also return 0; the registry size below shows that it added nothing,
        // since six entries would mean duplicates.
        QCOMPARE(runImport(target, {old}), 0);
        const TerminalRegistry registry(target + "Data.db");
        QCOMPARE(registry.list().size(), kOldTerminals);
        QCOMPARE(registry.list().first().tip, QStringLiteral("usb")); // "Depo" sorts first
        IniFile ini(target + "Settings.ini");
        QVERIFY(ini.load());
        QCOMPARE(ini.value("Options", "veriSil"), QStringLiteral("1"));
    }

    // A folder copied from Windows may spell the names in any letter case; the settings file
    // made from a 0600 one holding the database password stays owner-only.
    void findsOldFilesWhateverTheirCase_data() {
        QTest::addColumn<QString>("mdbName");
        QTest::addColumn<QString>("iniName");
        QTest::newRow("as the old program wrote them") << "Data.mdb"
                                                       << "Settings.ini";
        QTest::newRow("upper case") << "DATA.MDB"
                                    << "SETTINGS.INI";
        QTest::newRow("lower case") << "data.mdb"
                                    << "settings.ini";
    }
    void findsOldFilesWhateverTheirCase() {
        QFETCH(QString, mdbName);
        QFETCH(QString, iniName);
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("old"));
        const QString target = dir.filePath(QStringLiteral("new")) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(old) && QDir().mkpath(target));
        QVERIFY(writeFileBytes(old + '/' + mdbName, oldTerminalTable()));
        QVERIFY(writeFileBytes(old + '/' + iniName,
                               "[Options]\r\nveriSil=1\r\n[MySql]\r\nPassword=gizli\r\n"));
        // Makes the old settings file 0600, so the check on the new file's mode tests that the
        // mode is carried over.
        QVERIFY(QFile::setPermissions(old + '/' + iniName,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // findOldFile is given the old program's spelling and must return the name as it is
        // actually spelled on disk.
        QCOMPARE(findOldFile(old, "Data.mdb"), old + '/' + mdbName);
        QCOMPARE(findOldFile(old, "Settings.ini"), old + '/' + iniName);

        ScriptedPrompt prompt;
        LineCollector out;
        QVERIFY2(importOldInstallation(target, old, prompt, out),
                 qPrintable(prompt.texts().join('\n')));
        QCOMPARE(TerminalRegistry(target + "Data.db").list().size(), kOldTerminals);
        // One output line per terminal imported, as in mergesIntoExistingList.
        QCOMPARE(out.lines().size(), kOldTerminals);
        // The copied settings include the MySql password, and the file must stay readable by its
        // owner only.
        QCOMPARE(fileMode(target + "Settings.ini"), 0600);
        IniFile ini(target + "Settings.ini");
        QVERIFY(ini.load());
        QCOMPARE(ini.value("MySql", "Password"), QStringLiteral("gizli"));
    }

    // Each part on its own: a terminal table that cannot be read does not keep the settings
    // back, and the message names the part that failed.
    void settingsCopiedWhenTerminalsCannotBeRead_data() {
        // An empty value means no Data.mdb is written at all, as the check below shows.
        QTest::addColumn<QByteArray>("mdb"); // empty: no Data.mdb at all
        QTest::addColumn<QString>("reason");
        // Settings text saved as Data.mdb: the file exists but is not an Access file.
        QTest::newRow("not an Access file") << QByteArray("[Options]\r\n") << "okunamadı";
        QTest::newRow("no Data.mdb") << QByteArray() << "bulunamadı";
    }
    void settingsCopiedWhenTerminalsCannotBeRead() {
        QFETCH(QByteArray, mdb);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("old"));
        const QString target = dir.filePath(QStringLiteral("new")) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(old) && QDir().mkpath(target));
        if (!mdb.isEmpty())
            QVERIFY(writeFileBytes(old + "/Data.mdb", mdb));
        QVERIFY(writeFileBytes(old + "/Settings.ini", "[Login]\r\nServer=pdks\r\n"));
        ScriptedPrompt prompt;
        LineCollector out;
        // Returns false because one part failed, but the settings part must still run and report
        // its result.
        QVERIFY(!importOldInstallation(target, old, prompt, out));
        const QStringList errors = prompt.texts(ScriptedPrompt::Kind::Error);
        QCOMPARE(errors.size(), 1);
        // Exactly one error, and it names the terminal part and the file, so the user can tell
        // which part failed.
        QVERIFY2(errors[0].startsWith(QStringLiteral("Terminal listesi aktarılamadı (Data.mdb)")),
                 qPrintable(errors[0]));
        QVERIFY2(errors[0].contains(reason), qPrintable(errors[0]));
        QCOMPARE(prompt.texts(ScriptedPrompt::Kind::Message),
                 QStringList{QStringLiteral("Settings.ini ayarları aktarıldı: Login/Server")});
        IniFile ini(target + "Settings.ini");
        QVERIFY(ini.load());
        QCOMPARE(ini.value("Login", "Server"), QStringLiteral("pdks"));
        // The failed terminal part must not leave a new Data.db behind.
        QVERIFY(!QFile::exists(target + "Data.db"));
    }

    // The other way round: the terminals stay imported when the settings cannot be written,
    // and the error names the settings part.
    void terminalsKeptWhenSettingsCannotBeWritten() {
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("old"));
        const QString target = dir.filePath(QStringLiteral("new")) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(old) && QDir().mkpath(target));
        QVERIFY(writeFileBytes(old + "/Data.mdb", oldTerminalTable()));
        QVERIFY(writeFileBytes(old + "/Settings.ini", "[Login]\r\nServer=pdks\r\n"));
        // A folder in place of Settings.ini means writing the settings fails after the terminals
        // are already imported.
        QVERIFY(QDir(target).mkdir(QStringLiteral("Settings.ini"))); // cannot be read as a file
        ScriptedPrompt prompt;
        LineCollector out;
        QVERIFY(!importOldInstallation(target, old, prompt, out));
        QCOMPARE(TerminalRegistry(target + "Data.db").list().size(), kOldTerminals);
        // The count message still appears, because the terminal part succeeded before the settings
        // part failed.
        QCOMPARE(prompt.texts(ScriptedPrompt::Kind::Message),
                 QStringList{QStringLiteral("3 terminal eklendi, 0 zaten vardı, 0 eklenemedi.")});
        const QStringList errors = prompt.texts(ScriptedPrompt::Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(QStringLiteral("Ayarlar aktarılamadı (Settings.ini): ")),
                 qPrintable(errors[0]));
    }

    // Usage errors (no folder, two folders, an option) are expected to return 2; a folder without
    // Data.mdb is expected to return 1.
    void commandRefusesBadArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::newRow("no folder") << QStringList{} << 2;
        QTest::newRow("two folders") << QStringList{"a", "b"} << 2;
        QTest::newRow("an option") << QStringList{"--all"} << 2;
        QTest::newRow("no Data.mdb") << QStringList{"/nonexistent"} << 1;
    }
    void commandRefusesBadArguments() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QTemporaryDir dir;
        QCOMPARE(runImport(dir.path() + QLatin1Char('/'), args), status);
        // No case may create a Data.db in the target, not even a usage error.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Data.db"))));
    }
};

// Runs without a GUI application object; the moc include is needed because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"
