// selvanor collect, as cron or a systemd timer runs it.

#include "collection_fixture.h"
#include "dead_port.h"

#include <QTest>

using namespace fixture;

class TestCollectCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Settings enable the second file and deletion: the record lands identically in veri.txt,
    // veri2.txt and the month's backup, the terminal is emptied, and --all prints nothing on
    // success. The expected line has two blanks before the address, unlike the --terminal line
    // below.
    void allCollected() {
        EmulatorProcess terminal;
        QVERIFY(terminal.start(stateWith({record("123", "2011-03-05 08:30:05", 1, 3)})));
        Store store;
        store.ethernet("A", "127.0.0.1", terminal.port());
        writeSettings(store.folder(), "veriDosya2=1\r\nveriSil=1\r\ndorvak=\r\n");
        const CollectResult result = collect(store.folder(), {"--all"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QStringList());
        const QStringList lines{"00123 05.03.2011 08:30:05 01 03  127.0.0.1"};
        QCOMPARE(fileLines(store.path("veri.txt")), lines);
        QCOMPARE(fileLines(store.path("veri2.txt")), lines);
        QCOMPARE(fileLines(store.backupPath()), lines);
        QCOMPARE(recordsLeft(terminal), 0);
    }

    // The same check runs sequentially and with two workers, and the parallel option is also
    // placed before --all.
    void someFailed_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("one after the other") << QStringList{"--all"};
        QTest::newRow("two at once") << QStringList{"--all", "--parallel", "2"};
        QTest::newRow("two at once, options in another order")
            << QStringList{"--parallel", "2", "--all"};
    }
    // One unreachable row makes the exit code 1 and prints its failure line, while the live row is
    // still written in the line format the dorvak=1 setting gives. Without veriSil the record
    // stays on the terminal.
    void someFailed() {
        QFETCH(QStringList, args);
        EmulatorProcess terminal;
        QVERIFY(terminal.start(stateWith({record("1", "2011-03-05 08:30:05")})));
        Store store;
        store.ethernet("A", "127.0.0.2", deadPort());
        store.ethernet("B", "127.0.0.1", terminal.port());
        writeSettings(store.folder(), "dorvak=1\r\n");
        const CollectResult result = collect(store.folder(), args);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QStringList{"127.0.0.2 Bağlantı Kurulamadı..."});
        QCOMPARE(fileLines(store.path("veri.txt")),
                 QStringList{"001,0000000001,0,2011-03-05 08:30:05"});
        QCOMPARE(recordsLeft(terminal), 1);
    }

    // A directory named veri.txt makes the record file unwritable, which exits with 2 and names
    // the file on standard error.
    void errorStopsWithTwo() {
        Store store;
        QVERIFY(QDir(store.path("")).mkdir("veri.txt"));
        store.ethernet("A", "127.0.0.2", deadPort());
        const CollectResult result = collect(store.folder(), {"--all"});
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains("veri.txt"), qPrintable(result.err));
    }

    // --terminal selects the row by its name and prints a success line.
    void oneTerminalByName() {
        EmulatorProcess terminal;
        QVERIFY(terminal.start(stateWith({record("123", "2011-03-05 08:30:05")})));
        Store store;
        store.ethernet("Merkez", "127.0.0.1", terminal.port());
        const CollectResult result = collect(store.folder(), {"--terminal", "Merkez"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QStringList{"cihazdan veriler alındı"});
        QCOMPARE(fileLines(store.path("veri.txt")),
                 QStringList{"00123 05.03.2011 08:30:05 01 00 127.0.0.1"});
    }

    // The emulator refuses the set request with code 16, so the run fails with 1 before any record
    // is written.
    void oneTerminalRefusingIsAFailure() {
        EmulatorProcess terminal;
        QVERIFY(terminal.start(stateWith({record("123", "2011-03-05 08:30:05")}),
                               {QStringLiteral("sdk"), false, {"--refuse", "set_device_data:16"}}));
        Store store;
        store.ethernet("Merkez", "127.0.0.1", terminal.port());
        const CollectResult result = collect(store.folder(), {"--terminal", "Merkez"});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QStringList{"Setting device communication status to busy: Fail."});
        QVERIFY(!QFile::exists(store.path("veri.txt")) ||
                fileLines(store.path("veri.txt")).isEmpty());
    }

    // An unreachable single terminal exits with 1, with its message on standard error instead of
    // standard output.
    void unreachableTerminalByName() {
        Store store;
        store.ethernet("Merkez", "127.0.0.2", deadPort());
        const CollectResult result = collect(store.folder(), {"--terminal", "Merkez"});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("Hata..Bağlantı Kurulamadı...."), qPrintable(result.err));
    }

    void badArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("unknown terminal") << QStringList{"--terminal", "Yok"};
        QTest::newRow("terminal without name") << QStringList{"--terminal"};
        QTest::newRow("parallel 0") << QStringList{"--all", "--parallel", "0"};
        QTest::newRow("parallel not a number") << QStringList{"--all", "--parallel", "iki"};
        QTest::newRow("both --all and --terminal") << QStringList{"--all", "--terminal", "A"};
        QTest::newRow("unknown option") << QStringList{"--all", "--hepsi"};
    }
    // Every usage error exits with 2, writes a message on standard error and creates no record
    // file.
    void badArguments() {
        QFETCH(QStringList, args);
        Store store;
        const CollectResult result = collect(store.folder(), args);
        QCOMPARE(result.exitCode, 2);
        QVERIFY(!result.err.isEmpty());
        QVERIFY(!QFile::exists(store.path("veri.txt")));
    }
};

QTEST_GUILESS_MAIN(TestCollectCommand)
#include "test_collect_command.moc"
