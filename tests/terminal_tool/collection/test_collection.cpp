// The collection from all terminals against emulated terminals.

#include "collection.h"
#include "collection_fixture.h"
#include "dead_port.h"
#include "file_size_limit.h"
#include "scripted_prompt.h"
#include "test_files.h"

#include <QTest>
#include <memory>

using namespace fixture;

namespace {

// Holds the sinks of one collection: two line collectors, a progress that can be cancelled, the
// session for the sequential path, and each started row as "index/total: name".
struct Run {
    LineCollector memo3;
    LineCollector memo4;
    NullProgress progress;
    DeviceSession session;
    QStringList started;

    // More than one worker selects runParallel, which takes no session; a positive paceWindowMs
    // calls setAnswerPace(100, paceWindowMs) before the run.
    CollectionResult go(const QString& folder, const Options& options = {},
                        std::function<void(int)> onRow = {}, int workers = 1,
                        int paceWindowMs = 0) {
        CollectionRun run(folder, options);
        if (paceWindowMs > 0)
            run.setAnswerPace(100, paceWindowMs);
        // The run passes 0-based indices, shown 1-based: row 0 of 3 is recorded as "1/3: name",
        // while onRow gets the raw 0.
        const CollectionRun::RowStarted rowStarted = [&](int index, int total,
                                                         const TerminalRecord& row) {
            started << QStringLiteral("%1/%2: %3").arg(index + 1).arg(total).arg(row.name);
            if (onRow)
                onRow(index);
        };
        if (workers > 1)
            return run.runParallel(workers, memo3, memo4, progress, rowStarted);
        return run.run(session, memo3, memo4, progress, rowStarted);
    }
};

// Every run below, one terminal after the other and several at once: same outcome.
void addWorkerRows() {
    // Tests using these rows run once with one worker and once with three.
    QTest::addColumn<int>("workers");
    QTest::newRow("one after the other") << 1;
    QTest::newRow("three at once") << 3;
}

} // namespace

class TestCollection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A switched-off terminal, then one with records: one Memo3 line, the second's records
    // in the files with two blanks before the address.
    void deadThenLive_data() { addWorkerRows(); }
    // The dead row is visited first and counted as failed without stopping the run, and both rows
    // start in list order for either worker count.
    void deadThenLive() {
        QFETCH(int, workers);
        EmulatorProcess live;
        QVERIFY2(live.start(stateWith({record("123", "2011-03-05 08:30:05")})),
                 qPrintable(live.errorText()));
        Store store;
        store.ethernet("A", "127.0.0.2", deadPort());
        store.ethernet("B", "127.0.0.1", live.port());
        Run run;
        const CollectionResult result = run.go(store.folder(), {}, {}, workers);
        QCOMPARE(run.memo3.lines(), QStringList{"127.0.0.2 Bağlantı Kurulamadı..."});
        const QStringList lines{"00123 05.03.2011 08:30:05 01 00  127.0.0.1"};
        QCOMPARE(fileLines(store.path("veri.txt")), lines);
        QCOMPARE(fileLines(store.backupPath()), lines);
        QCOMPARE(run.memo4.lines(), lines);
        QCOMPARE(run.started, (QStringList{"1/2: A", "2/2: B"}));
        QCOMPARE(result.failed, 1);
        QCOMPARE(result.visited, 2);
        QVERIFY(!result.cancelled);
    }

    // Several at once: the files and Memo3 get exactly the lines of the sequential run, in
    // the same order, whatever order the terminals answer in.
    void parallelWritesWhatSequentialWrites() {
        // Eight terminals hold 0, 50, 100, 0, 200, 250, 0 and 350 records (none when i % 3 == 0,
        // else 50 * i), and a dead row follows T4. That gives 9 rows, mirrored into two stores:
        // one collected sequentially and one with four workers.
        std::vector<std::unique_ptr<EmulatorProcess>> terminals;
        Store sequential, parallel;
        for (int i = 0; i < 8; ++i) {
            QJsonArray records;
            for (int k = 0; k < (i % 3 == 0 ? 0 : 50 * i); ++k)
                records.append(record(QString::number(i * 1000 + k), "2011-03-05 08:30:05", i));
            EmulatorOptions options;
            // The delay on T1 lets later terminals finish first in the parallel run, yet every
            // output must keep list order.
            if (i == 1) // the first terminal answers slowest
                options.arguments = QStringList{"--delay", "50"};
            terminals.push_back(std::make_unique<EmulatorProcess>());
            QVERIFY(terminals.back()->start(stateWith(records), options));
            for (Store* store : {&sequential, &parallel}) {
                store->ethernet(QStringLiteral("T%1").arg(i), "127.0.0.1",
                                terminals.back()->port());
                if (i == 4)
                    store->ethernet("T4-dead", "127.0.0.2", deadPort());
            }
        }
        Run one, many;
        one.go(sequential.folder());
        const CollectionResult result = many.go(parallel.folder(), {}, {}, 4);
        QCOMPARE(result.visited, 9);
        QCOMPARE(result.failed, 1);
        QCOMPARE(many.memo3.lines(), one.memo3.lines());
        QCOMPARE(many.memo4.lines(), one.memo4.lines());
        QCOMPARE(many.started, one.started);
        QCOMPARE(fileLines(parallel.path("veri.txt")), fileLines(sequential.path("veri.txt")));
        // 50 * (1+2+4+5+7) = 950 lines, so records were neither lost nor duplicated.
        QCOMPARE(fileLines(parallel.path("veri.txt")).size(), 50 * (1 + 2 + 4 + 5 + 7));
        QCOMPARE(fileLines(parallel.backupPath()), fileLines(sequential.backupPath()));
    }

    // A terminal that trickles its records answer is given up once a window passes below the
    // least pace: a Memo3 line, nothing written or cleared for it, the terminal left idle, and
    // the run goes on to the next terminal.
    void tricklingTerminalIsSkipped_data() { addWorkerRows(); }
    // The fault makes the slow emulator dribble its answer to get_device_data:13 every trickle_ms;
    // with a 300 ms pace window the run gives it up. veriSil still leaves its record, because
    // nothing was collected from it, while B is collected and cleared.
    void tricklingTerminalIsSkipped() {
        QFETCH(int, workers);
        QJsonObject slowState = stateWith({record("1", "2011-03-05 08:30:05")});
        slowState.insert("faults",
                         QJsonObject{{"trickle", "get_device_data:13"}, {"trickle_ms", 25}});
        EmulatorProcess slow, live;
        QVERIFY2(slow.start(slowState), qPrintable(slow.errorText()));
        QVERIFY2(live.start(stateWith({record("2", "2011-03-05 08:30:05")})),
                 qPrintable(live.errorText()));
        Store store;
        store.ethernet("A", "127.0.0.1", slow.port());
        store.ethernet("B", "127.0.0.1", live.port());
        Run run;
        Options options;
        options.veriSil = true;
        const CollectionResult result = run.go(store.folder(), options, {}, workers, 300);
        QCOMPARE(run.memo3.lines(),
                 QStringList{"127.0.0.1 Veriler Çok Yavaş Geliyor, Terminal Atlandı..."});
        QCOMPARE(result.failed, 1);
        QCOMPARE(result.visited, 2);
        QCOMPARE(fileLines(store.path("veri.txt")),
                 QStringList{"00002 05.03.2011 08:30:05 01 00  127.0.0.1"});
        QCOMPARE(recordsLeft(live), 0);
        QCOMPARE(recordsLeft(slow), 1);
        // Retried until it holds, since the emulator's reported state may lag behind the run's
        // return.
        QTRY_COMPARE(slow.state().value("comm_status").toInt(), 0);
    }

    // Rows of every type are named by something of their own in Memo3.
    void labels_data() {
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("label");
        QTest::newRow("ethernet: address") << "ethernet"
                                           << "Merkez"
                                           << ""
                                           << "10.0.0.9";
        QTest::newRow("serial: name") << "com"
                                      << "Depo"
                                      << "/nonexistent/tty"
                                      << "Depo";
        QTest::newRow("usb without name: port") << "usb"
                                                << ""
                                                << "/nonexistent/usb"
                                                << "/nonexistent/usb";
    }
    // label is static and needs no store; every row has an ip, but only the ethernet row is
    // labelled by it.
    void labels() {
        QFETCH(QString, tip);
        QFETCH(QString, name);
        QFETCH(QString, port);
        QFETCH(QString, label);
        TerminalRecord row;
        row.tip = tip;
        row.name = name;
        row.comPort = port;
        row.ip = QStringLiteral("10.0.0.9");
        QCOMPARE(CollectionRun::label(row), label);
    }

    // A serial row on a missing device path fails to connect and is labelled by its name.
    void serialRowThatDoesNotAnswer() {
        Store store;
        store.serial("Depo", "/nonexistent/tty", "192.168.0.5");
        Run run;
        run.go(store.folder());
        QCOMPARE(run.memo3.lines(), QStringList{"Depo Bağlantı Kurulamadı..."});
    }

    // A press during the first of three lets the second run and stops before the third.
    void cancelDuringTheFirstOfThree_data() { addWorkerRows(); }
    // The cancel happens in the start callback of row 0. T2 still starts and is collected, while
    // T3 never starts, for one or three workers. With veriSil, T1 and T2 end empty and T3 keeps
    // its record.
    void cancelDuringTheFirstOfThree() {
        QFETCH(int, workers);
        std::vector<std::unique_ptr<EmulatorProcess>> terminals;
        Store store;
        for (int i = 0; i < 3; ++i) {
            terminals.push_back(std::make_unique<EmulatorProcess>());
            QVERIFY(terminals.back()->start(
                stateWith({record(QString::number(i + 1), "2011-03-05 08:30:05")})));
            store.ethernet(QStringLiteral("T%1").arg(i + 1), "127.0.0.1", terminals.back()->port());
        }
        Run run;
        Options options;
        options.veriSil = true;
        const CollectionResult result = run.go(
            store.folder(), options,
            [&](int index) {
                if (index == 0)
                    run.progress.cancel(); // the press, while the first terminal is collected
            },
            workers);
        QCOMPARE(run.started, (QStringList{"1/3: T1", "2/3: T2"}));
        QCOMPARE(fileLines(store.path("veri.txt")),
                 (QStringList{"00001 05.03.2011 08:30:05 01 00  127.0.0.1",
                              "00002 05.03.2011 08:30:05 01 00  127.0.0.1"}));
        QCOMPARE(recordsLeft(*terminals[0]), 0);
        QCOMPARE(recordsLeft(*terminals[1]), 0);
        QCOMPARE(recordsLeft(*terminals[2]), 1);
        QVERIFY(result.cancelled);
        QVERIFY(run.progress.cancelled());
    }

    // An empty terminal gives the no-data line; a store without terminals reports zero terminals
    // and creates neither veri.txt nor the backup folder.
    void noDataAndEmptyList() {
        EmulatorProcess empty;
        QVERIFY(empty.start());
        Store store;
        store.ethernet("A", "127.0.0.1", empty.port());
        Run run;
        run.go(store.folder());
        QCOMPARE(run.memo3.lines(), QStringList{"127.0.0.1 Cihazdan Alınacak Veri Yok..."});

        Store none;
        Run nothing;
        const CollectionResult result = nothing.go(none.folder());
        QCOMPARE(result.terminals, 0);
        QVERIFY(!QFile::exists(none.path("veri.txt")));
        QVERIFY(!QDir(none.path("yedek_selvanor")).exists());
    }

    // An error stops the run where it happens: that terminal keeps its records, the rows
    // after it are not visited, and lines already written stay. A hand-edited row whose Ip
    // column would split or extend every record line of that terminal is such an error.
    void errorStopsTheRun_data() {
        // Each bad column value is tried with one and with three workers.
        QTest::addColumn<int>("workers");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        for (int workers : {1, 3}) {
            QTest::addRow("TerminalNo not a number, %d at once", workers) << workers << "TerminalNo"
                                                                          << "bir";
            QTest::addRow("Ip holding a line end, %d at once", workers)
                << workers << "Ip"
                << "127.0.0.1\r\n99999 05.03.2011 09:00:00 01 00  6.6.6.6";
            QTest::addRow("Ip holding a blank, %d at once", workers) << workers << "Ip"
                                                                     << "127.0.0.1 x";
        }
    }
    // setColumn writes B's bad value directly into the store after insertion. C shares B's
    // emulator, so one record left on it shows that neither B nor C was cleared. The exception
    // escapes go, and only A's line plus the starts of A and B remain.
    void errorStopsTheRun() {
        QFETCH(int, workers);
        QFETCH(QString, column);
        QFETCH(QString, value);
        EmulatorProcess first, second;
        QVERIFY(first.start(stateWith({record("1", "2011-03-05 08:30:05")})));
        QVERIFY(second.start(stateWith({record("2", "2011-03-05 08:30:05")})));
        Store store;
        store.ethernet("A", "127.0.0.1", first.port());
        const TerminalRecord broken = store.ethernet("B", "127.0.0.1", second.port());
        store.setColumn(broken.id, column, value);
        store.ethernet("C", "127.0.0.1", second.port());
        Run run;
        Options options;
        options.veriSil = true;
        QVERIFY_THROWS_EXCEPTION(DeviceError, run.go(store.folder(), options, {}, workers));
        QCOMPARE(run.started, (QStringList{"1/3: A", "2/3: B"}));
        QCOMPARE(fileLines(store.path("veri.txt")),
                 QStringList{"00001 05.03.2011 08:30:05 01 00  127.0.0.1"});
        QCOMPARE(recordsLeft(second), 1);
    }

    // A record file that cannot be written stops the run before anything is cleared.
    void unwritableFileStopsTheRun_data() { addWorkerRows(); }
    void unwritableFileStopsTheRun() {
        QFETCH(int, workers);
        EmulatorProcess terminal;
        QVERIFY(terminal.start(stateWith({record("1", "2011-03-05 08:30:05")})));
        Store store;
        store.ethernet("A", "127.0.0.1", terminal.port());
        // The backup file on a disk that is full: it cannot grow past what it holds.
        QVERIFY(QDir().mkpath(store.path("yedek_selvanor")));
        const QByteArray earlier("00009 01.03.2011 08:00:00 01 00  127.0.0.1\r\n");
        QVERIFY(writeFileBytes(store.backupPath(), earlier + earlier));
        Run run;
        Options options;
        options.veriSil = true;
        {
            // The limit holds only inside this block, so the checks after it read the file freely.
            const FileSizeLimit full(2 * earlier.size());
            QVERIFY_THROWS_EXCEPTION(RecordFileError, run.go(store.folder(), options, {}, workers));
        }
        // The backup is unchanged and the terminal still has its record, so the write failed
        // before anything was cleared.
        QCOMPARE(readFileBytes(store.backupPath()), earlier + earlier);
        QCOMPARE(recordsLeft(terminal), 1);
    }
};

QTEST_GUILESS_MAIN(TestCollection)
#include "test_collection.moc"
