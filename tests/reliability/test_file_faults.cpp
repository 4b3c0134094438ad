// Fault campaign over the files: record files and folders that cannot be written, a disk that
// fills up (a file-size limit on the collecting process), and a collection killed part way and
// run again.

#include "campaign.h"
#include "collection.h"
#include "collection_fixture.h"
#include "download.h"
#include "file_size_limit.h"
#include "scripted_prompt.h"
#include "test_files.h"

#include <QProcess>
#include <QTest>
#include <QThread>
#include <csignal>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace fixture;

namespace {

struct Terminals {
    std::vector<std::unique_ptr<EmulatorProcess>> emulators;
    std::vector<QJsonObject> before;

    // count terminals with records generated records each, listed in store.
    bool start(Store& store, int count, int records) {
        for (int i = 0; i < count; ++i) {
            emulators.push_back(std::make_unique<EmulatorProcess>());
            EmulatorOptions options;
            options.arguments = QStringList{"--generate-records", QString::number(records)};
            if (!emulators.back()->start(EmulatorProcess::defaultState(), options))
                return false;
            before.push_back(emulators.back()->state());
            store.ethernet(QStringLiteral("T%1").arg(i), "127.0.0.1", emulators.back()->port());
        }
        return true;
    }
    int lost(const QStringList& lines) const {
        int lost = 0;
        for (std::size_t i = 0; i < emulators.size(); ++i)
            lost += campaign::lostRecords(before[i], emulators[i]->state(), lines);
        return lost;
    }
    int left() const {
        int n = 0;
        for (const auto& e : emulators)
            n += recordsLeft(*e);
        return n;
    }
};

} // namespace

class TestFileFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanupTestCase() { campaign::report(); }

    // veri.txt or the backup folder taken by something that is not a writable file: the
    // download stops with the file's name, and nothing is cleared.
    void recordFileCannotBeWritten_data() {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<bool>("collection");
        for (bool collection : {false, true}) {
            const char* mode = collection ? "collection" : "single download";
            QTest::addRow("veri.txt is a folder, %s", mode) << "veri.txt/" << collection;
            QTest::addRow("yedek_selvanor is a file, %s", mode) << "yedek_selvanor" << collection;
            QTest::addRow("backup file on a full disk, %s", mode) << "full" << collection;
            QTest::addRow("veri.txt is a FIFO, %s", mode) << "fifo" << collection;
        }
    }
    void recordFileCannotBeWritten() {
        QFETCH(QString, blocker);
        QFETCH(bool, collection);
        EmulatorProcess terminal;
        QVERIFY(terminal.start(stateWith({record("1", "2011-03-05 08:30:05")})));
        Store store;
        const TerminalRecord row = store.ethernet("A", "127.0.0.1", terminal.port());
        // The backup file on a full disk cannot grow past what it holds.
        const QByteArray earlier("00009 01.03.2011 08:00:00 01 00 127.0.0.1\r\n");
        std::optional<FileSizeLimit> full;
        if (blocker == QLatin1String("full")) {
            QVERIFY(QDir().mkpath(store.path("yedek_selvanor")));
            QVERIFY(writeFileBytes(store.backupPath(), earlier + earlier));
            full.emplace(2 * earlier.size());
        } else if (blocker == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(store.path("veri.txt")).constData(), 0600), 0);
        } else if (blocker.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(store.path(blocker)));
        } else {
            QVERIFY(writeFileBytes(store.path(blocker), "not a folder"));
        }
        Options clear;
        clear.veriSil = true;
        LineCollector memo3, memo4;
        NullProgress progress;
        ScriptedPrompt prompt;
        DeviceSession session;
        QString seen;
        try {
            if (collection) {
                CollectionRun(store.folder(), clear).run(session, memo3, memo4, progress);
            } else {
                QVERIFY(OpenSession(session, row));
                AttendanceDownload(session, store.folder(), clear).run(prompt, memo4, progress);
            }
            QFAIL("the failed write was not reported");
        } catch (const RecordFileError& e) {
            seen = QString::fromUtf8(e.what());
        }
        full.reset();
        QVERIFY2(seen.contains(store.folder()) || seen.contains(store.path("")), qPrintable(seen));
        QCOMPARE(recordsLeft(terminal), 1);
        campaign::count(QStringLiteral("record file or folder cannot be written"),
                        seen.section(QLatin1Char(' '), 0, 2) + QStringLiteral(" <path>..."));
    }

    // The largest log tested: 1,000,000 records are read, written and cleared. The clear names
    // the count the check read saw, so its request stays a few bytes (echoing the records took
    // 4 MB, past the 1 MiB frame limit, and the terminal was never cleared).
    void millionRecordClear() {
        constexpr int Records = 1000000;
        EmulatorProcess terminal;
        EmulatorOptions options;
        options.arguments = QStringList{"--generate-records", QString::number(Records)};
        QVERIFY2(terminal.start(stateWith({}), options), qPrintable(terminal.errorText()));
        Store store;
        DeviceSession session;
        QVERIFY(OpenSession(session, store.ethernet("A", "127.0.0.1", terminal.port())));
        Options clear;
        clear.veriSil = true;
        LineCollector memo4;
        NullProgress progress;
        ScriptedPrompt prompt;
        const int received =
            AttendanceDownload(session, store.folder(), clear).run(prompt, memo4, progress);
        QCOMPARE(received, Records);
        QCOMPARE(prompt.texts(), QStringList{"cihazdan veriler alındı"});
        const QByteArray veri = readFileBytes(store.path("veri.txt"));
        QCOMPARE(int(veri.count("\r\n")), Records);
        QVERIFY(veri.endsWith("\r\n"));
        terminal.stop();
        QCOMPARE(recordsLeft(terminal), 0);
        campaign::count(QStringLiteral("1,000,000-record log read and cleared"),
                        QStringLiteral("\"cihazdan veriler alındı\"; 1,000,000 lines in veri.txt, "
                                       "terminal empty"));
    }

    // selvanor collect --all under a file-size limit, as a disk that fills up: the command
    // stops with the error, the terminal being written is not cleared, every line is whole, and
    // every record cleared before the fault is in veri.txt.
    void diskFull_data() {
        QTest::addColumn<int>("limit");
        for (int limit : {1, 5000, 65536, 65537, 200000, 700000})
            QTest::addRow("%d bytes", limit) << limit;
    }
    void diskFull() {
        QFETCH(int, limit);
        Store store;
        Terminals terminals;
        QVERIFY(terminals.start(store, 2, 8000));
        writeSettings(store.folder(), "veriDosya2=1\r\nveriSil=1\r\n");
        QProcess process;
        process.setChildProcessModifier([limit] {
            const rlimit size{rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_FSIZE, &size);
            ::signal(SIGXFSZ, SIG_IGN); // write() then fails with EFBIG instead of a kill
        });
        process.start(selvanorPath(), {"collect", "--folder", store.folder(), "--all"});
        QVERIFY(process.waitForFinished(120000));
        const QString err = QString::fromUtf8(process.readAllStandardError()).trimmed();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        QVERIFY2(err.contains(QStringLiteral("yazılamadı")), qPrintable(err));
        int lost = 0;
        for (const QString& file : {QStringLiteral("veri.txt"), QStringLiteral("veri2.txt")}) {
            const QStringList lines = fileLines(store.path(file));
            QCOMPARE(campaign::brokenLines(lines), QStringList());
            lost = std::max(lost, terminals.lost(lines));
        }
        QCOMPARE(campaign::brokenLines(fileLines(store.backupPath())), QStringList());
        QVERIFY(terminals.left() >= 8000); // the terminal being written keeps its records
        campaign::count(QStringLiteral("disk full (file-size limit) during collect --all"),
                        err.section(QLatin1Char(':'), 0, 1) + QStringLiteral(": ... (exit code 2)"),
                        lost);
        QCOMPARE(lost, 0);
    }

    // selvanor collect --all killed (SIGKILL) at a point of its run, then run again to the end:
    // every record that left a terminal is in veri.txt, and no line is broken but the start of
    // one that the kill cut (ended by the second run, the whole record after it).
    void killedCollection_data() {
        QTest::addColumn<int>("killAtBytes"); // size of veri.txt at the kill; -1: first clear
        for (int bytes : {0, 1, 100000, 400000, 900000, -1})
            QTest::addRow("%d", bytes) << bytes;
    }
    void killedCollection() {
        QFETCH(int, killAtBytes);
        Store store;
        Terminals terminals;
        QVERIFY(terminals.start(store, 4, 6000));
        writeSettings(store.folder(), "veriSil=1\r\n");
        QProcess first;
        first.start(selvanorPath(), {"collect", "--folder", store.folder(), "--all"});
        QVERIFY(first.waitForStarted());
        QFile veri(store.path("veri.txt"));
        for (;;) {
            const bool reached = killAtBytes >= 0 ? QFileInfo(veri).size() >= killAtBytes
                                                  : recordsLeft(*terminals.emulators[0]) == 0;
            if (reached || first.state() == QProcess::NotRunning)
                break;
            QThread::msleep(1);
        }
        first.kill();
        QVERIFY(first.waitForFinished());
        const QStringList afterKill = campaign::wholeLinesAfterKill(store.path("veri.txt"));
        const int lostAtKill = terminals.lost(afterKill);
        QCOMPARE(lostAtKill, 0);
        QProcess second;
        second.start(selvanorPath(), {"collect", "--folder", store.folder(), "--all"});
        QVERIFY(second.waitForFinished(120000));
        QCOMPARE(second.exitCode(), 0);
        const QStringList lines = fileLines(store.path("veri.txt"));
        QCOMPARE(campaign::brokenLinesAfterKill(lines), QStringList());
        QCOMPARE(terminals.left(), 0);
        const int lost = terminals.lost(lines);
        campaign::count(QStringLiteral("collect --all killed (SIGKILL), then run again"),
                        QStringLiteral("second run completes (exit code 0)"), lost);
        QCOMPARE(lost, 0);
    }
};

QTEST_GUILESS_MAIN(TestFileFaults)
#include "test_file_faults.moc"
