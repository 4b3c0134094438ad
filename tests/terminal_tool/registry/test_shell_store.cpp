// Options in Settings.ini, the terminal table's checks and the init / terminal commands.

#include "cli/commands.h"
#include "options.h"
#include "terminal_registry.h"
#include "test_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Returns the temporary folder's path with a trailing slash, so callers can append file names such
// as "Data.db" directly; settingsFilePath and createStore are given the folder in this form.
QString folderOf(const QTemporaryDir& dir) {
    return dir.path() + QLatin1Char('/');
}

// Builds an ethernet record in which only the name, TerminalNo and NetPort vary. They are taken as
// text so a test can pass values that are not whole numbers or that carry blanks. The id is left
// at its default, and the id that insert returns is what tests use afterwards.
TerminalRecord terminal(const QString& name, const QString& number, const QString& port) {
    TerminalRecord t;
    t.name = name;
    t.terminalNo = number;
    t.tip = QStringLiteral("ethernet");
    t.comPort = QStringLiteral("1");
    t.comBaud = QStringLiteral("9600");
    t.ip = QStringLiteral("10.0.0.7");
    t.netPort = port;
    t.password = QStringLiteral("0");
    return t;
}

} // namespace

class TestShellStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the raw bytes of Settings.ini and the three flags expected back. A key counts
    // only when its value is exactly "1": "yes", "01", "true", "1 ;x" and an empty value all read
    // as false. A key under another section is ignored. The first row also uses CRLF line ends.
    void readOptions_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("veriDosya2");
        QTest::addColumn<bool>("veriSil");
        QTest::addColumn<bool>("dorvak");
        QTest::newRow("1, yes, empty: only the second file")
            << QByteArray("[Options]\r\nveriDosya2=1\r\nveriSil=yes\r\ndorvak=\r\n") << true
            << false << false;
        QTest::newRow("all 1") << QByteArray("[Options]\nveriDosya2=1\nveriSil=1\ndorvak=1\n")
                               << true << true << true;
        QTest::newRow("only exactly 1 ticks")
            << QByteArray("[Options]\nveriDosya2=01\nveriSil=true\ndorvak=1 ;x\n") << false << false
            << false;
        QTest::newRow("keys of another section do not count")
            << QByteArray("[Login]\nveriSil=1\n[Options]\ndorvak=1\n") << false << false << true;
        QTest::newRow("no file") << QByteArray() << false << false << false;
    }
    void readOptions() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = settingsFilePath(folderOf(dir));
        // An empty content writes no file at all, so the "no file" row reads a path that does not
        // exist.
        if (!content.isEmpty())
            QVERIFY(writeFileBytes(path, content));
        const Options o = ::readOptions(path);
        QTEST(o.veriDosya2, "veriDosya2");
        QTEST(o.veriSil, "veriSil");
        QTEST(o.dorvak, "dorvak");
    }

    // saveOptions must leave every byte before the Options section as it was, including the
    // Windows-1254 byte, the comment and the CRLF ends. The first save adds the section after a
    // blank line. The second save replaces that section instead of adding another one.
    void saveOptionsKeepsTheRestOfTheFile() {
        QTemporaryDir dir;
        const QString path = settingsFilePath(folderOf(dir));
        // Login text in Windows-1254 ("Şube"), comments, CRLF, no Options section yet.
        const QByteArray before = "; PDKS\r\n[Login]\r\nServer=10.1.1.1\r\nDatabase=\xDE"
                                  "ube\r\n\r\n[MySql]\r\nUser=pdks\r\nPassword=gizli\r\n";
        QVERIFY(writeFileBytes(path, before));
        // A false dorvak is written as an empty value, while the other two false flags are written
        // as 0.
        saveOptions(path, Options{false, false, false});
        QCOMPARE(readFileBytes(path),
                 before + "\r\n[Options]\r\nveriDosya2=0\r\nveriSil=0\r\ndorvak=\r\n");
        saveOptions(path, Options{true, false, true});
        QCOMPARE(readFileBytes(path),
                 before + "\r\n[Options]\r\nveriDosya2=1\r\nveriSil=0\r\ndorvak=1\r\n");
        // The saved text reads back as the same three flags that were passed to the second
        // saveOptions.
        const Options back = ::readOptions(path);
        QVERIFY(back.veriDosya2 && !back.veriSil && back.dorvak);
    }

    // Rows where TerminalNo or NetPort is not a whole number: letters, empty text, a decimal, and
    // 99999999999, which is more than a 32-bit int can hold.
    void wholeNumbersRefused_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("port");
        QTest::newRow("number text") << "abc"
                                     << "5005";
        QTest::newRow("number empty") << ""
                                      << "5005";
        QTest::newRow("port with a dot") << "1"
                                         << "50.5";
        QTest::newRow("port too big for a whole number") << "1"
                                                         << "99999999999";
    }
    void wholeNumbersRefused() {
        QFETCH(QString, number);
        QFETCH(QString, port);
        QTemporaryDir dir;
        QString error;
        // createStore must run first so that Data.db exists with its tables; the registry is then
        // opened on that file's path.
        QVERIFY(TerminalRegistry::createStore(folderOf(dir), &error));
        TerminalRegistry registry(folderOf(dir) + "Data.db");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 registry.insert(terminal("Merkez", number, port)));
        // An empty list after the throw shows the refusal happens before any row is written.
        QVERIFY(registry.list().isEmpty());
    }

    // Texts that end up in record lines and memo lines: the Ip column (the last field of every
    // normal line, also for serial and USB rows) holds no blank or control character, the
    // other texts no control character. The refusal shows the value escaped.
    void lineTextsRefused_data() {
        // "shown" is the prefix the error text must start with. It is the value in single quotes,
        // with control characters written as backslash escapes (\r, \n, \t, and \e for ESC),
        // followed by the stored column name (Ip, Terminal, ComPort). A plain blank is refused in
        // Ip but is shown unescaped.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        // The text after the line end is shaped like a further record line, so a stored value
        // would have looked like an extra record.
        QTest::newRow("Ip with a line end")
            << "ip"
            << "1.2.3.4\r\n99999 05.03.2011 09:00:00 01 00  6.6.6.6"
            << "'1.2.3.4\\r\\n99999 05.03.2011 09:00:00 01 00  6.6.6.6' Ip";
        QTest::newRow("Ip with a blank") << "ip"
                                         << "1.2.3.4 5"
                                         << "'1.2.3.4 5' Ip";
        QTest::newRow("Ip with a tab") << "ip"
                                       << "1.2.3.4\t5"
                                       << "'1.2.3.4\\t5' Ip";
        QTest::newRow("name with ESC") << "name"
                                       << "Mer\x1b[2Jkez"
                                       << "'Mer\\e[2Jkez' Terminal";
        QTest::newRow("port with a line end") << "comPort"
                                              << "/dev/ttyS0\nx"
                                              << "'/dev/ttyS0\\nx' ComPort";
    }
    void lineTextsRefused() {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        QString error;
        QVERIFY(TerminalRegistry::createStore(folderOf(dir), &error));
        TerminalRegistry registry(folderOf(dir) + "Data.db");
        TerminalRecord row = terminal("Merkez", "1", "5005");
        // The column picks which field of an otherwise valid record gets the bad value; any column
        // other than "ip" or "name" goes to comPort.
        if (column == QLatin1String("ip"))
            row.ip = value;
        else if (column == QLatin1String("name"))
            row.name = value;
        else
            row.comPort = value;
        // A try/catch is used rather than QVERIFY_THROWS_EXCEPTION so the message can be checked;
        // QFAIL runs only if insert returned normally.
        try {
            registry.insert(row);
            QFAIL("stored");
        } catch (const std::runtime_error& e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(shown), e.what());
        }
        QVERIFY(registry.list().isEmpty());
    }

    // A Data.db whose Terminal is not a table (a recursive view would run for ever and fill the
    // temporary folder) or that has none is refused at once with a Turkish reason.
    void foreignDataDbRefused_data() {
        // Each statement is run on an empty SQLite file, which is then handed to the registry
        // constructor. The recursive view has no stop condition on x.
        QTest::addColumn<QString>("statement");
        QTest::newRow("recursive view")
            << "create view Terminal as with recursive n(x) as (select 1 union all select x + 1 "
               "from n) select x as ID from n";
        QTest::newRow("no Terminal table") << "create table Other (x)";
    }
    void foreignDataDbRefused() {
        QFETCH(QString, statement);
        QTemporaryDir dir;
        const QString path = folderOf(dir) + "Data.db";
        {
            // The connection gets its own name so it does not touch the default connection. The
            // inner block destroys db and q before removeDatabase, because Qt warns when a
            // connection that is still in use is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "make");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(statement));
            db.close();
        }
        QSqlDatabase::removeDatabase("make");
        try {
            // The constructor itself must throw; only part of the Turkish reason is matched.
            TerminalRegistry registry(path);
            QFAIL("opened");
        } catch (const std::runtime_error& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains("bir terminal listesi değil"), e.what());
        }
    }

    // insert trims surrounding blanks from the text fields. For example "  Depo " is stored as
    // "Depo", " 7 " as "7" and " 4370" as "4370", as read back through byId.
    void valuesStoredTrimmed() {
        QTemporaryDir dir;
        QString error;
        QVERIFY(TerminalRegistry::createStore(folderOf(dir), &error));
        TerminalRegistry registry(folderOf(dir) + "Data.db");
        const QString id = registry.insert(terminal("  Depo ", " 7 ", " 4370"));
        const auto row = registry.byId(id);
        // byId must find the row under the id that insert returned.
        QVERIFY(row);
        QCOMPARE(row->name, QStringLiteral("Depo"));
        QCOMPARE(row->terminalNo, QStringLiteral("7"));
        QCOMPARE(row->netPort, QStringLiteral("4370"));
    }

    // update on an id whose row has been removed must throw rather than change nothing quietly.
    void updateOfAVanishedRowIsAnError() {
        QTemporaryDir dir;
        QString error;
        QVERIFY(TerminalRegistry::createStore(folderOf(dir), &error));
        TerminalRegistry registry(folderOf(dir) + "Data.db");
        TerminalRecord row = terminal("Merkez", "1", "5005");
        row.id = registry.insert(row);
        registry.remove(row.id);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, registry.update(row));
    }

    // runInit with no arguments returns 0 and creates Data.db and Log.db. A second run over
    // existing files leaves both byte-for-byte unchanged, even after a row was added. The inner
    // block closes the registry before the bytes are read.
    void initNeverChangesAnExistingStore() {
        QTemporaryDir dir;
        const QString folder = folderOf(dir);
        QCOMPARE(runInit(folder, {}), 0);
        QVERIFY(QFile::exists(folder + "Data.db"));
        QVERIFY(QFile::exists(folder + "Log.db"));
        {
            TerminalRegistry registry(folder + "Data.db");
            registry.insert(terminal("Merkez", "1", "5005"));
        }
        const QByteArray data = readFileBytes(folder + "Data.db");
        const QByteArray log = readFileBytes(folder + "Log.db");
        QCOMPARE(runInit(folder, {}), 0);
        QCOMPARE(readFileBytes(folder + "Data.db"), data);
        QCOMPARE(readFileBytes(folder + "Log.db"), log);

        // A missing Log.db is made without touching Data.db.
        QVERIFY(QFile::remove(folder + "Log.db"));
        QCOMPARE(runInit(folder, {}), 0);
        QCOMPARE(readFileBytes(folder + "Data.db"), data);
        QVERIFY(QFile::exists(folder + "Log.db"));
    }

    // Data.db holds the terminal passwords: made owner-only whatever the umask; one made
    // readable by an earlier version is narrowed, a stricter mode kept.
    void terminalListIsOwnerOnly_data() {
        // "before" is the chmod mode given to an existing Data.db, and "after" is the mode
        // expected once createStore has run.
        QTest::addColumn<int>("before"); // -1: no list yet
        QTest::addColumn<int>("after");
        QTest::newRow("new list") << -1 << 0600;
        QTest::newRow("readable list narrowed") << 0644 << 0600;
        QTest::newRow("stricter mode kept") << 0400 << 0400;
    }
    void terminalListIsOwnerOnly() {
        QFETCH(int, before);
        QFETCH(int, after);
        QTemporaryDir dir;
        const QString folder = folderOf(dir);
        QString error;
        if (before >= 0) {
            QVERIFY(TerminalRegistry::createStore(folder, &error));
            // Log.db is removed so the second createStore runs on a folder that holds only
            // Data.db.
            QVERIFY(QFile::remove(folder + "Log.db"));
            QVERIFY(::chmod(QFile::encodeName(folder + "Data.db").constData(), before) == 0);
        }
        const QByteArray data = readFileBytes(folder + "Data.db");
        // With the umask at 0, a resulting 0600 can only come from createStore setting the mode
        // itself. The old mask is restored at once so later tests are not affected.
        const mode_t oldMask = ::umask(0);
        const bool made = TerminalRegistry::createStore(folder, &error);
        ::umask(oldMask);
        QVERIFY2(made, qPrintable(error));
        QCOMPARE(fileMode(folder + "Data.db"), after);
        // For an existing list only the mode may change, never the contents.
        if (before >= 0)
            QCOMPARE(readFileBytes(folder + "Data.db"), data);
        // Only when the owner-write bit 0200 is set is a row added, to check that a write keeps
        // the mode; the 0400 row skips this because the file is read-only.
        if (after & 0200) {
            TerminalRegistry registry(folder + "Data.db");
            registry.insert(terminal("Merkez", "1", "5005"));
            QCOMPARE(registry.list().size(), 1);
            QCOMPARE(fileMode(folder + "Data.db"), after);
        }
    }

    // exec succeeds only if init created ENROLLINFO and Terminal with every column these
    // statements name.
    void initTablesTakeTheStatementsOfTheTools() {
        QTemporaryDir dir;
        const QString folder = folderOf(dir);
        QCOMPARE(runInit(folder, {}), 0);
        TerminalRegistry registry(folder + "Data.db");
        QSqlQuery q(registry.database());
        QVERIFY(q.exec("insert into ENROLLINFO (No, EnNo, Fp, Priv) values (1, '5', '0', '1')"));
        QVERIFY(q.exec("select ID, TerminalNo, Terminal, Tip, ComPort, ComBaud, Ip, NetPort, "
                       "Sifre from Terminal"));
    }

    // Status 2 is given for argument faults: unknown type, no name, an option without a value.
    // Status 1 is given for well-formed arguments that the store refuses, such as number "bir".
    // "rows" is the Terminal count afterwards.
    void terminalAddCommand_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("rows");
        QTest::newRow("ethernet") << QStringList{"add",      "--name",   "Merkez",    "--type",
                                                 "ethernet", "--ip",     "127.0.0.1", "--port",
                                                 "4370",     "--number", "3",         "--password",
                                                 "0"}
                                  << 0 << 1;
        QTest::newRow("com with port")
            << QStringList{"add", "--name", "Depo", "--type", "com", "--com-port", "/dev/pts/3"}
            << 0 << 1;
        QTest::newRow("unknown type")
            << QStringList{"add", "--name", "X", "--type", "wifi"} << 2 << 0;
        QTest::newRow("no name") << QStringList{"add", "--type", "usb"} << 2 << 0;
        QTest::newRow("bad number")
            << QStringList{"add", "--name", "X", "--type", "usb", "--number", "bir"} << 1 << 0;
        QTest::newRow("value missing") << QStringList{"add", "--name"} << 2 << 0;
    }
    void terminalAddCommand() {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        const QString folder = folderOf(dir);
        // init runs first so every row has a store; only the add command decides the row count.
        QCOMPARE(runInit(folder, {}), 0);
        QTEST(runTerminal(folder, args), "status");
        TerminalRegistry registry(folder + "Data.db");
        QTEST(int(registry.list().size()), "rows");
    }

    // "selvanor terminal list" as printed: the names in Turkish order, the fields apart by real
    // tabs, and what a name from an old list holds (a line end) escaped on its one line.
    void terminalListCommand() {
        QTemporaryDir dir;
        const QString folder = folderOf(dir);
        QCOMPARE(runInit(folder, {}), 0);
        {
            TerminalRegistry registry(folder + "Data.db");
            for (const char* name :
                 {"Yemekhane Önü", "Ölü Terminal", "İdari Bina", "Işık Kapı", "Çıkış", "Cadde"})
                registry.insert(terminal(QString::fromUtf8(name), "1", "5005"));
            // As an old list may hold it: the registry itself refuses such a name.
            QSqlQuery q(registry.database());
            // Raw SQL bypasses insert's checks, so the name holds a real line end and a real tab;
            // ComPort, ComBaud and Sifre are left out.
            QVERIFY(q.exec("insert into Terminal (TerminalNo, Terminal, Tip, Ip, NetPort) "
                           "values (2, 'Zemin"
                           "\n"
                           "7\tSahte', 'usb', '10.0.0.8', 5006)"));
        }
        QProcess selvanor;
        // The binary is found through the SELVANO_BIN_DIR environment variable, and the test waits
        // for it at most 20 seconds.
        selvanor.start(qEnvironmentVariable("SELVANO_BIN_DIR") + "/selvanor",
                       {"terminal", "--folder", folder, "list"});
        QVERIFY(selvanor.waitForFinished(20000));
        QCOMPARE(selvanor.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(selvanor.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QStringList names;
        for (const QString& line : lines) {
            // Exactly six fields per line holds only if the tab inside the old name was escaped;
            // field 1 is the name.
            const QStringList fields = line.split('\t');
            QCOMPARE(fields.size(), 6);
            names << fields.at(1);
        }
        QCOMPARE(names, QStringList({"Cadde", "Çıkış", "Işık Kapı", "İdari Bina", "Ölü Terminal",
                                     "Yemekhane Önü", "Zemin\\n7\\tSahte"}));
        // The last line shows the field order. It is the seventh row's ID 7 first, then name, Tip,
        // Ip and NetPort, and TerminalNo 2 last.
        QCOMPARE(lines.last(), "7\tZemin\\n7\\tSahte\tusb\t10.0.0.8\t5006\t2");
    }

    // Without init, add fails with 1 and must not create Data.db as a side effect.
    void terminalAddWithoutStoreFails() {
        QTemporaryDir dir;
        QCOMPARE(runTerminal(folderOf(dir), {"add", "--name", "X", "--type", "usb"}), 1);
        QVERIFY(!QFile::exists(folderOf(dir) + "Data.db"));
    }
};

QTEST_GUILESS_MAIN(TestShellStore)
#include "test_shell_store.moc"
