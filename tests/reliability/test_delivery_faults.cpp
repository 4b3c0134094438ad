// Fault campaign of the unattended collection of new records ("selvanor collect --all
// --new-only"): every record a terminal ever held must reach veri.txt exactly once, whatever is
// swapped, killed, full or hostile. One table per kind of fault; each row counts the records
// lost, the lines repeated and the lines broken.

#include "app_folder.h"
#include "campaign.h"
#include "collection_fixture.h"
#include "log_database.h"
#include "run_log.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fixture;

namespace {

const QString Clock = QStringLiteral("2024-03-05 09:07:00");

// One emulated terminal whose records are its own (enrollment numbers from base on) and keep
// coming: every record it ever held is remembered, to find what was lost or repeated.
struct Terminal {
    EmulatorProcess emulator;
    int base = 0;
    int made = 0;
    QJsonObject extra; // further state keys: faults, another clock
    QStringList ever;  // the line of every record it held

    // A record made now, the n-th of this terminal: one a minute from 1 March 2024 on, or at
    // the time given.
    QJsonObject make(const QString& time = QString()) {
        const int n = made++;
        const QString at = time.isEmpty() ? QDateTime(QDate(2024, 3, 1), QTime(8, 0))
                                                .addSecs(60LL * n)
                                                .toString("yyyy-MM-dd HH:mm:ss")
                                          : time;
        const QJsonObject r = record(QString::number(base + n), at);
        ever << QStringLiteral("%1 %2 01 00  127.0.0.1")
                    .arg(QString::number(base + n).rightJustified(5, '0'),
                         QDateTime::fromString(at, "yyyy-MM-dd HH:mm:ss")
                             .toString("dd.MM.yyyy HH:mm:ss"));
        return r;
    }
    bool start(int count, const QStringList& arguments = {}) {
        QJsonArray records;
        for (int i = 0; i < count; ++i)
            records.append(make());
        QJsonObject state = stateWith(records);
        state.insert("clock", Clock);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            state.insert(it.key(), it.value());
        return emulator.start(state, {"sdk", false, arguments});
    }
    // The terminal as it is, with more records made since (times given, or the next ones);
    // it keeps its serial number (the same state file) and the positions it gave out.
    bool gain(int count, const QStringList& times = {}) {
        QJsonObject state = emulator.state();
        QJsonArray records = state.value("records").toArray();
        for (int i = 0; i < count; ++i)
            records.append(make());
        for (const QString& t : times)
            records.append(make(t));
        state.insert("records", records);
        emulator.stop();
        return emulator.start(state);
    }
};

// Terminals listed in a store, row i pointing at terminal i.
struct Site {
    Store store;
    std::vector<std::unique_ptr<Terminal>> terminals;
    std::vector<TerminalRecord> rows;

    bool start(int count, int records, const QJsonObject& extra = {}) {
        for (int i = 0; i < count; ++i) {
            terminals.push_back(std::make_unique<Terminal>());
            Terminal& t = *terminals.back();
            t.base = 10000 * (i + 1);
            t.extra = extra;
            if (!t.start(records))
                return false;
            rows.push_back(
                store.ethernet(QStringLiteral("T%1").arg(i), "127.0.0.1", t.emulator.port()));
        }
        return true;
    }
    // Rows follow their terminals' ports again (a restart gives a new port).
    void pointRows() {
        for (std::size_t i = 0; i < rows.size(); ++i)
            store.setColumn(rows[i].id, "NetPort", QString::number(terminals[i]->emulator.port()));
    }
    QStringList ever() const {
        QStringList all;
        for (const auto& t : terminals)
            all += t->ever;
        return all;
    }
    int left() const {
        int n = 0;
        for (const auto& t : terminals)
            n += recordsLeft(t->emulator);
        return n;
    }
};

struct Outcome {
    int lost = 0;
    int repeated = 0;
    int broken = 0;
};

// What a record file holds against every record the terminals ever held.
Outcome outcome(const QStringList& lines, const QStringList& ever) {
    Outcome o;
    QHash<QString, int> count;
    for (const QString& line : lines)
        ++count[line];
    for (const QString& line : ever) {
        const int n = count.value(line);
        o.lost += n == 0 ? 1 : 0;
        o.repeated += std::max(0, n - 1);
    }
    o.broken = static_cast<int>(campaign::brokenLines(lines).size());
    return o;
}

void expectExact(const QString& fault, const QString& seen, const QStringList& lines,
                 const QStringList& ever) {
    const Outcome o = outcome(lines, ever);
    campaign::count(fault, seen, o.lost, o.repeated, o.broken);
    QCOMPARE(o.lost, 0);
    QCOMPARE(o.repeated, 0);
    QCOMPARE(o.broken, 0);
    QCOMPARE(lines.size(), ever.size());
}

QStringList settingsArgs(bool parallel) {
    QStringList args{"--all", "--new-only"};
    if (parallel)
        args << "--parallel"
             << "3";
    return args;
}

} // namespace

class TestDeliveryFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanupTestCase() { campaign::report(); }

    // Rows pointed at other devices, records dated before the last delivered day: each device
    // keeps its own history, and every record arrives once.
    void identityFaults_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("clearing");
        for (bool clearing : {false, true}) {
            const char* mode = clearing ? ", clearing" : "";
            QTest::addRow("swapped rows%s", mode) << "swapped" << clearing;
            QTest::addRow("row re-pointed to a replacement%s", mode) << "replaced" << clearing;
            QTest::addRow("back-dated record%s", mode) << "back-dated" << clearing;
        }
    }
    void identityFaults() {
        QFETCH(QString, fault);
        QFETCH(bool, clearing);
        Site site;
        QVERIFY(site.start(2, 40));
        writeSettings(site.store.folder(), clearing ? "veriSil=1\r\n" : "veriSil=0\r\n");
        QCOMPARE(collect(site.store.folder(), settingsArgs(false)).exitCode, 0);
        QString seen;
        if (fault == "swapped") {
            for (auto& t : site.terminals)
                QVERIFY(t->gain(5));
            site.store.setColumn(site.rows[0].id, "NetPort",
                                 QString::number(site.terminals[1]->emulator.port()));
            site.store.setColumn(site.rows[1].id, "NetPort",
                                 QString::number(site.terminals[0]->emulator.port()));
        } else if (fault == "replaced") {
            // A new device in the first row's place, with records older than those delivered.
            site.terminals[0]->emulator.stop();
            auto replacement = std::make_unique<Terminal>();
            replacement->base = 50000;
            QJsonArray records;
            for (int i = 0; i < 10; ++i)
                records.append(
                    replacement->make(QStringLiteral("2024-02-0%1 08:00:00").arg(i % 9 + 1)));
            QJsonObject state = stateWith(records);
            state.insert("clock", Clock);
            QVERIFY(replacement->emulator.start(state));
            site.terminals.push_back(std::move(replacement));
            site.store.setColumn(site.rows[0].id, "NetPort",
                                 QString::number(site.terminals.back()->emulator.port()));
        } else {
            // The clock was put back and forward again between two runs.
            QVERIFY(site.terminals[0]->gain(2, {"2024-02-20 10:00:00", "2023-12-31 23:59:59"}));
            site.pointRows();
        }
        const CollectResult second = collect(site.store.folder(), settingsArgs(false));
        QCOMPARE(second.exitCode, 0);
        if (fault != "back-dated") {
            LogDatabase log(site.store.folder());
            const QList<RunLogRow> rows = RunLog(log).last(2);
            QVERIFY2(rows.at(0).note.contains("başka bir terminale ulaşıyor"),
                     qPrintable(rows.at(0).note));
            seen = QStringLiteral("each device its own history; the run log: \"%1 ...\"")
                       .arg(rows.at(0).note.section(QLatin1Char('('), 0, 0).trimmed());
        } else {
            seen = QStringLiteral("the back-dated records appended with the rest");
        }
        // Nothing repeats on a further run either.
        QCOMPARE(collect(site.store.folder(), settingsArgs(false)).exitCode, 0);
        if (clearing)
            QCOMPARE(site.left(), 0);
        expectExact(fault == "swapped"    ? "swapped rows (--new-only)"
                    : fault == "replaced" ? "row re-pointed to a replacement terminal"
                                          : "record dated before the last delivered day",
                    seen, fileLines(site.store.path("veri.txt")), site.ever());
        QCOMPARE(fileLines(site.store.backupPath()), fileLines(site.store.path("veri.txt")));
    }

    // Log.db or a file of the run that cannot be written: the terminal is not read, the run
    // says why, three times over; once it can be written, every record arrives once.
    void unwritableFiles_data() {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("Log.db cannot be opened") << "Log.db";
        QTest::newRow("hatali_kayit.txt cannot be opened") << "yedek_selvanor/hatali_kayit.txt";
        QTest::newRow("tarih_disi.txt cannot be opened") << "yedek_selvanor/tarih_disi.txt";
        QTest::newRow("disk full (file-size limit at veri.txt's size)") << "full";
    }
    void unwritableFiles() {
        QFETCH(QString, blocker);
        Site site;
        QVERIFY(site.start(1, 30));
        QCOMPARE(collect(site.store.folder(), settingsArgs(false)).exitCode, 0);
        QVERIFY(site.terminals[0]->gain(20));
        site.pointRows();
        const qint64 size = QFileInfo(site.store.path("veri.txt")).size();
        // A folder in the file's place: it cannot be opened (the file itself is kept aside).
        const QString aside = site.store.path(blocker) + QStringLiteral(".aside");
        if (blocker != "full") {
            QFile::rename(site.store.path(blocker), aside);
            QVERIFY(QDir().mkpath(site.store.path(blocker)));
        }
        QString said;
        for (int run = 0; run < 3; ++run) {
            QProcess process;
            if (blocker == "full")
                process.setChildProcessModifier([size] {
                    const rlimit limit{rlim_t(size), rlim_t(size)};
                    ::setrlimit(RLIMIT_FSIZE, &limit);
                    ::signal(SIGXFSZ, SIG_IGN);
                });
            process.start(selvanorPath(), QStringList{"collect", "--folder", site.store.folder()} +
                                              settingsArgs(false));
            QVERIFY(process.waitForFinished(60000));
            QCOMPARE(process.exitCode(), 2);
            said = QString::fromUtf8(process.readAllStandardError()).trimmed();
            QVERIFY2(said.contains("yazılamadı") || said.contains("açılamadı"), qPrintable(said));
            QCOMPARE(QFileInfo(site.store.path("veri.txt")).size(), size);
        }
        if (blocker != "full") {
            QVERIFY(QDir(site.store.path(blocker)).removeRecursively());
            QFile::rename(aside, site.store.path(blocker));
        }
        QCOMPARE(collect(site.store.folder(), settingsArgs(false)).exitCode, 0);
        // The last line names the file and why; the path is left out of the table.
        const QString why = said.split(QLatin1Char('\n')).last();
        expectExact(QStringLiteral("%1, --new-only run three times").arg(blocker),
                    QStringLiteral("\"%1<path>...\" (exit code 2), the terminal not read")
                        .arg(why.left(why.indexOf(QLatin1Char('/')))),
                    fileLines(site.store.path("veri.txt")), site.ever());
    }

    // Runs killed (SIGKILL) at random moments while three terminals keep gaining records; the
    // next run marks what reached the files, completes a line a kill cut, and goes on.
    void killsDuringTheAppend_data() {
        QTest::addColumn<bool>("parallel");
        QTest::addColumn<bool>("clearing");
        for (bool parallel : {false, true}) {
            for (bool clearing : {false, true})
                QTest::addRow("%s%s", parallel ? "--parallel 3" : "one after the other",
                              clearing ? ", clearing" : "")
                    << parallel << clearing;
        }
    }
    void killsDuringTheAppend() {
        QFETCH(bool, parallel);
        QFETCH(bool, clearing);
        Site site;
        QVERIFY(site.start(3, 4000));
        writeSettings(site.store.folder(),
                      QByteArray("veriDosya2=1\r\n") + (clearing ? "veriSil=1\r\n" : ""));
        const QStringList args = settingsArgs(parallel);
        QCOMPARE(collect(site.store.folder(), args).exitCode, 0);
        QRandomGenerator random(parallel * 2 + clearing + 7);
        int killed = 0;
        for (int round = 0; round < 10; ++round) {
            for (auto& t : site.terminals)
                QVERIFY(t->gain(1500));
            site.pointRows();
            // The kill lands while the lines go out: once veri.txt has grown by a random part
            // of what the round appends (about 185 KB).
            const QString veri = site.store.path("veri.txt");
            const qint64 at = QFileInfo(veri).size() + random.bounded(1, 180000);
            QProcess process;
            process.start(selvanorPath(),
                          QStringList{"collect", "--folder", site.store.folder()} + args);
            QVERIFY(process.waitForStarted());
            while (process.state() == QProcess::Running && QFileInfo(veri).size() < at)
                ::usleep(50);
            if (process.state() == QProcess::Running) {
                ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
                ++killed;
            }
            process.waitForFinished();
        }
        QVERIFY(killed >= 8);
        QCOMPARE(collect(site.store.folder(), args).exitCode, 0);
        QCOMPARE(collect(site.store.folder(), args).exitCode, 0);
        const QStringList lines = fileLines(site.store.path("veri.txt"));
        const QString fault = QStringLiteral("--new-only killed during the append (SIGKILL), "
                                             "three terminals gaining records");
        const QString seen = QStringLiteral("the next run completes; the run log says what a "
                                            "killed run had delivered");
        expectExact(fault, seen, lines, site.ever());
        for (int k = 1; k < killed; ++k) // one row of the table per kill
            campaign::count(fault, seen, 0, 0, 0);
        QCOMPARE(fileLines(site.store.path("veri2.txt")), lines);
        if (clearing)
            QCOMPARE(site.left(), 0);
    }

    // A terminal that sends something hostile fails alone, or is read all the same: the
    // healthy terminals around it are collected whole.
    void hostileTerminal_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("clock answer of 7 bytes") << "7-byte clock";
        QTest::newRow("clock in month 13 at hour 25") << "absurd clock";
        QTest::newRow("answers trickled at 1 byte/s") << "trickle";
        QTest::newRow("160,000 records in one second, clearing") << "pile";
        QTest::newRow("a name with CR LF, TAB and ESC") << "name";
    }
    void hostileTerminal() {
        QFETCH(QString, fault);
        Site site;
        QVERIFY(site.start(2, 50));
        Terminal hostile;
        hostile.base = 70000;
        QStringList options;
        QJsonObject faults;
        if (fault == "7-byte clock")
            faults.insert("clock_answer", "18030509070000");
        else if (fault == "absurd clock")
            faults.insert("clock_answer", "180d05190700");
        else if (fault == "trickle")
            faults = QJsonObject{{"trickle", "*"}, {"trickle_ms", 1000}};
        if (!faults.isEmpty())
            hostile.extra.insert("faults", faults);
        QStringList args = settingsArgs(fault == "trickle");
        if (fault == "pile") {
            // Many people punched in the same second: the check before the clear costs what
            // the same records spread over days cost. 40,000 people, on two machines, in and
            // out.
            QJsonArray pile;
            for (int i = 0; i < 160000; ++i) {
                const int machine = 1 + i % 2;
                const int state = i / 2 % 2;
                const QString enroll = QString::number(30000 + i / 4);
                pile.append(record(enroll, "2024-03-04 08:00:00", machine, state));
                hostile.ever << QStringLiteral("%1 04.03.2024 08:00:00 %2 %3  127.0.0.1")
                                    .arg(enroll)
                                    .arg(machine, 2, 10, QLatin1Char('0'))
                                    .arg(state, 2, 10, QLatin1Char('0'));
            }
            QJsonObject state = stateWith(pile);
            state.insert("clock", Clock);
            QVERIFY2(hostile.emulator.start(state), qPrintable(hostile.emulator.errorText()));
            writeSettings(site.store.folder(), "veriSil=1\r\n");
            args = QStringList{"--all"};
        } else {
            QVERIFY(hostile.start(30));
        }
        const QString name = fault == "name" ? QStringLiteral("Kapı\r\nT9 tamam\t\x1b[2J")
                                             : QStringLiteral("T-hostile");
        // First in the list ("K", "T-" before "T0"): the healthy ones come after it. A name
        // with control characters as a hand-edited store holds it (the editor refuses it).
        const TerminalRecord row =
            site.store.ethernet("T-hostile", "127.0.0.1", hostile.emulator.port());
        site.store.setColumn(row.id, "Terminal", name);
        args << "--sync-clock"
             << "60";
        const CollectResult r = collect(site.store.folder(), args);
        QString seen;
        QStringList ever = site.ever();
        if (fault == "trickle") {
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.out.contains("127.0.0.1 Veriler Çok Yavaş Geliyor, Terminal Atlandı..."),
                     qPrintable(r.out.join('\n')));
            seen = QStringLiteral("\"Veriler Çok Yavaş Geliyor, Terminal Atlandı...\" in Memo3, "
                                  "exit code 1; the others collected");
        } else {
            QCOMPARE(r.exitCode, 0);
            ever += hostile.ever;
        }
        if (fault.endsWith("clock")) {
            QVERIFY2(r.err.contains("saat bilinmiyor") && r.err.contains("(saat ayarlandı)"),
                     qPrintable(r.err));
            QVERIFY(hostile.emulator.state().value("clock").toString() != Clock);
            seen = QStringLiteral("\"saat bilinmiyor: ...\" on its line, its records read, "
                                  "its clock set by --sync-clock");
        } else if (fault == "pile") {
            QCOMPARE(recordsLeft(hostile.emulator), 0);
            seen = QStringLiteral("\"cihazdan veriler alındı\"; every record once, the terminal "
                                  "cleared");
        } else if (fault == "name") {
            QVERIFY2(r.err.contains("Kapı\\r\\nT9 tamam\\t\\e[2J"), qPrintable(r.err));
            QVERIFY(!r.err.contains('\x1b') && !r.err.contains('\r'));
            QProcess log;
            log.start(selvanorPath(), {"log", "--folder", site.store.folder()});
            QVERIFY(log.waitForFinished(30000));
            const QByteArray printed = log.readAllStandardOutput();
            QVERIFY(!printed.contains('\x1b') && !printed.contains('\r'));
            QCOMPARE(printed.count('\n'), 3); // one row per terminal, none forged
            seen = QStringLiteral("the name escaped (\\r\\n, \\t, \\e) on standard error and in "
                                  "selvanor log");
        }
        expectExact(QStringLiteral("%1 among healthy terminals").arg(fault), seen,
                    fileLines(site.store.path("veri.txt")), ever);
    }

    // Folders the programs make are 0755 whatever the umask.
    void foldersMadeUnderUmask000() {
        Site site;
        QVERIFY(site.start(1, 5));
        const QString folder = site.store.path("yeni/kayitlar") + QLatin1Char('/');
        QProcess process;
        process.setChildProcessModifier([] { ::umask(0); });
        process.start(selvanorPath(), {"init", "--folder", folder});
        QVERIFY(process.waitForFinished(30000));
        QVERIFY(QFile::remove(folder + "Data.db"));
        QVERIFY(QFile::copy(site.store.path("Data.db"), folder + "Data.db"));
        process.start(selvanorPath(), {"collect", "--folder", folder, "--all", "--new-only"});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        for (const QString& made :
             {site.store.path("yeni"), folder, folder + QStringLiteral("yedek_selvanor")}) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(made).constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 07777), 0755);
        }
        // A folder of fingerprint files is its owner's only.
        const mode_t mask = ::umask(0);
        const QString secret = site.store.path("userdata/parmak");
        const bool made = makeFolder(secret, FolderMode::Secret);
        ::umask(mask);
        QVERIFY(made);
        for (const QString& own : {site.store.path("userdata"), secret}) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(own).constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 07777), 0700);
        }
        campaign::count(QStringLiteral("folders made under umask 000"),
                        QStringLiteral("0755 each; a folder of fingerprints 0700"));
    }
};

QTEST_GUILESS_MAIN(TestDeliveryFaults)
#include "test_delivery_faults.moc"
