// "Yalnız yeni kayıtları aktar" and the run log, through "selvanor collect" as a scheduled run
// starts it, against an emulated terminal whose records change between runs.

#include "collection_fixture.h"
#include "dead_port.h"
#include "log_database.h"
#include "run_log.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <csignal>

using namespace fixture;

namespace {

// One emulated terminal in a store; its records and clock can change between runs.
struct Site {
    Store store;
    EmulatorProcess terminal;
    TerminalRecord row;

    bool start(const QJsonArray& records, const QString& clock = "2024-03-05 09:07:00",
               const QJsonValue& nextPosition = {}) {
        QJsonObject state = stateWith(records);
        state.insert("clock", clock);
        if (!nextPosition.isUndefined())
            state.insert("next_position", nextPosition);
        if (!terminal.start(state))
            return false;
        if (row.id.isEmpty())
            row = store.ethernet("Merkez", "127.0.0.1", terminal.port());
        else
            store.setColumn(row.id, "NetPort", QString::number(terminal.port()));
        return true;
    }
    // The terminal as it is now, with more records (made after the ones it holds, so they
    // take the next positions) and perhaps another clock.
    bool restart(const QJsonArray& more, const QString& clock = "2024-03-05 09:07:00") {
        const QJsonObject now = terminal.state();
        QJsonArray records = now.value("records").toArray();
        for (const QJsonValue& r : more)
            records.append(r);
        terminal.stop();
        return start(records, clock, now.value("next_position"));
    }
    QStringList lines() const { return fileLines(store.path("veri.txt")); }
};

QJsonArray records(const QStringList& times, const QString& enroll = "7") {
    QJsonArray out;
    for (const QString& t : times)
        out.append(record(enroll, t));
    return out;
}

// gap: two blanks before the address in the collection from all terminals, one in the download
// from one.
QString line(const QString& enroll, const QString& day, const QString& time,
             const QString& gap = "  ") {
    return QStringLiteral("%1 %2 %3 01 00")
               .arg(enroll.rightJustified(5, QLatin1Char('0')), day, time) +
           gap + QStringLiteral("127.0.0.1");
}

} // namespace

class TestNewOnly : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs against one terminal: what each run appends. Every run takes --new-only unless the
    // option is in Settings.ini.
    void runs_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("--new-only, one terminal after the other")
            << QByteArray("veriSil=0\r\n") << QStringList{"--all", "--new-only"} << false;
        QTest::newRow("--new-only, several at once")
            << QByteArray() << QStringList{"--all", "--parallel", "2", "--new-only"} << false;
        QTest::newRow("yeniKayit in Settings.ini, --terminal")
            << QByteArray("yeniKayit=1\r\n") << QStringList{"--terminal", "Merkez"} << false;
        QTest::newRow("--new-only with clearing")
            << QByteArray("veriSil=1\r\n") << QStringList{"--all", "--new-only"} << true;
    }
    void runs() {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, args);
        QFETCH(bool, cleared);
        const QString gap = args.contains("--terminal") ? " " : "  ";
        Site site;
        writeSettings(site.store.folder(), settings);
        QVERIFY(site.start(records({"2024-03-04 08:00:00", "2024-03-05 08:00:00"})));
        CollectResult r = collect(site.store.folder(), args);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(!r.err.contains("uyarı"), qPrintable(r.err));
        QVERIFY2(r.err.contains("Merkez 127.0.0.1:"), qPrintable(r.err));
        const QStringList first{line("7", "04.03.2024", "08:00:00", gap),
                                line("7", "05.03.2024", "08:00:00", gap)};
        QCOMPARE(site.lines(), first);

        // Nothing new: nothing appended.
        QVERIFY(site.restart({}));
        QCOMPARE(collect(site.store.folder(), args).exitCode, 0);
        QCOMPARE(site.lines(), first);

        // Two new records, one earlier on the last day than the newest delivered (a clock put
        // back by minutes), and one exactly like a delivered record but of another person.
        QVERIFY(site.restart(
            QJsonArray{record("7", "2024-03-05 07:59:00"), record("8", "2024-03-05 08:00:00")}));
        r = collect(site.store.folder(), args);
        QCOMPARE(r.exitCode, 0);
        const QStringList second = first + QStringList{line("7", "05.03.2024", "07:59:00", gap),
                                                       line("8", "05.03.2024", "08:00:00", gap)};
        QCOMPARE(site.lines(), second);
        QCOMPARE(recordsLeft(site.terminal), cleared ? 0 : 4);

        // The terminal's clock put back by days: its new records carry older dates.
        QVERIFY(
            site.restart(QJsonArray{record("9", "2024-02-20 10:00:00")}, "2024-02-20 10:05:00"));
        QCOMPARE(collect(site.store.folder(), args).exitCode, 0);
        QCOMPARE(site.lines(), second + QStringList{line("9", "20.02.2024", "10:00:00", gap)});
        QCOMPARE(fileLines(site.store.backupPath()), site.lines());

        // Every run is in the log, with what it appended.
        LogDatabase log(site.store.folder());
        const QList<RunLogRow> rows = RunLog(log).last(0, "Merkez");
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0).linesAppended, 2);
        QCOMPARE(rows.at(1).linesAppended, 0);
        QCOMPARE(rows.at(2).linesAppended, 2);
        QCOMPARE(rows.at(3).linesAppended, 1);
        // The same rows through "selvanor log", oldest first.
        QProcess logCommand;
        logCommand.start(selvanorPath(), {"log", "--folder", site.store.folder(), "--terminal",
                                          "Merkez", "--last", "2"});
        QVERIFY(logCommand.waitForFinished(30000));
        QCOMPARE(logCommand.exitCode(), 0);
        const QStringList printed = QString::fromUtf8(logCommand.readAllStandardOutput())
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(printed, (QStringList{RunLog::text(rows.at(2)), RunLog::text(rows.at(3))}));
        QVERIFY2(printed.last().contains("\tMerkez\tokunan ") &&
                     printed.last().contains("\teklenen 1\t") && printed.last().endsWith("\ttamam"),
                 qPrintable(printed.last()));
        logCommand.start(selvanorPath(), {"log", "--folder", site.store.folder(), "--last", "iki"});
        QVERIFY(logCommand.waitForFinished(30000));
        QCOMPARE(logCommand.exitCode(), 2);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i).result,
                     i == 1 && cleared ? RunLog::noData() : RunLog::done()); // cleared: empty
    }

    // A Log.db of a site that ran the earlier release, its keys kept as text: what it delivered
    // is still not appended again.
    void earlierLogDbKeepsDelivered() {
        Site site;
        QVERIFY(site.start(
            records({"2024-03-04 08:00:00", "2024-03-05 08:00:00", "2024-03-05 09:00:00"})));
        // The clock read then widens the read to both delivered days.
        keepTextKeys(
            site.store.folder(), site.row.id,
            {wireRecord("7", "2024-03-04 08:00:00"), wireRecord("7", "2024-03-05 08:00:00")},
            "2024-03-04T08:05:00");
        QCOMPARE(collect(site.store.folder(), {"--all", "--new-only"}).exitCode, 0);
        const QStringList once{line("7", "05.03.2024", "09:00:00")};
        QCOMPARE(site.lines(), once);
        QCOMPARE(collect(site.store.folder(), {"--all", "--new-only"}).exitCode, 0);
        QCOMPARE(site.lines(), once);
    }

    // Without --new-only and without clearing every run appends everything again: a warning.
    void warnsWhenEveryRunRepeats() {
        Site site;
        QVERIFY(site.start(records({"2024-03-05 08:00:00"})));
        const CollectResult r = collect(site.store.folder(), {"--all"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.contains("uyarı: --new-only verilmedi ve veriSil kapalı"),
                 qPrintable(r.err));
        QCOMPARE(collect(site.store.folder(), {"--all"}).exitCode, 0);
        QCOMPARE(site.lines().size(), 2);
    }

    // Log.db cannot be written: a run of new records stops before reading anything; any other
    // run collects as before and says what it could not log.
    void logDbUnwritable_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("lines");
        QTest::newRow("--new-only") << QStringList{"--all", "--new-only"} << 2 << 0;
        QTest::newRow("all records") << QStringList{"--all"} << 0 << 1;
        QTest::newRow("one terminal, all records") << QStringList{"--terminal", "Merkez"} << 0 << 1;
    }
    void logDbUnwritable() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(int, lines);
        Site site;
        QVERIFY(site.start(records({"2024-03-05 08:00:00"})));
        QVERIFY(QFile::remove(site.store.path("Log.db")));
        QVERIFY(QDir(site.store.path("")).mkdir("Log.db"));
        const CollectResult r = collect(site.store.folder(), args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains("Günlük dosyası yazılamadı: "), qPrintable(r.err));
        QCOMPARE(site.lines().size(), lines);
        QCOMPARE(recordsLeft(site.terminal), 1);
    }

    // A run killed anywhere loses nothing; a record appears twice only when the run that wrote
    // it was killed before it could mark it delivered.
    void killedRunsLoseNothing() {
        Site site;
        QVERIFY(site.terminal.start(stateWith({}), {"sdk", false, {"--generate-records", "3000"}}));
        site.row = site.store.ethernet("Merkez", "127.0.0.1", site.terminal.port());
        // The lines a plain run gives, for comparison (generated records may repeat a punch).
        Store reference;
        reference.ethernet("Merkez", "127.0.0.1", site.terminal.port());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(collect(reference.folder(), {"--all"}).exitCode, 0);
        // Kills land within the time a whole run takes on this machine, so they hit a run
        // however fast or loaded the machine is.
        const int runMs = static_cast<int>(qMax<qint64>(clock.elapsed(), 10));
        const QStringList all = fileLines(reference.path("veri.txt"));
        const int total = static_cast<int>(all.size());
        QRandomGenerator random(17);
        int killed = 0;
        for (int attempt = 0; attempt < 8; ++attempt) {
            QProcess process;
            process.start(selvanorPath(),
                          {"collect", "--folder", site.store.folder(), "--all", "--new-only"});
            QVERIFY(process.waitForStarted());
            QTest::qWait(random.bounded(1, runMs));
            if (process.state() == QProcess::Running) {
                ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
                ++killed;
            }
            process.waitForFinished();
        }
        QVERIFY(killed > 0);
        QCOMPARE(collect(site.store.folder(), {"--all", "--new-only"}).exitCode, 0);
        const qsizetype written = site.lines().size();
        // A kill inside a write may leave the start of a line; the next run ends it as a line
        // of its own and writes the whole record after it.
        QStringList lines = site.lines();
        const QSet<QString> whole(all.begin(), all.end());
        lines.removeIf([&](const QString& line) {
            return !whole.contains(line) &&
                   std::any_of(all.begin(), all.end(),
                               [&](const QString& w) { return w.startsWith(line); });
        });
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()), whole);
        // Each killed run may have repeated the lines of one run, nothing more.
        QVERIFY2(lines.size() <= total * (1 + killed), qPrintable(QString::number(lines.size())));
        QCOMPARE(collect(site.store.folder(), {"--all", "--new-only"}).exitCode, 0);
        QCOMPARE(site.lines().size(), written);
    }

    // The line on standard error names the cause of each failure.
    void failureCauses_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause");
        QTest::newRow("nothing listens") << "refused"
                                         << "Terminal bağlantıyı reddetti";
        QTest::newRow("log-in never answered") << "silent"
                                               << "Terminal zamanında cevap vermedi";
        QTest::newRow("wrong password") << "password"
                                        << "şifre yanlış";
        QTest::newRow("serial port missing") << "serial"
                                             << "Seri port açılamadı: /dev/yok";
        QTest::newRow("busy status refused") << "busy"
                                             << "meşgul durumuna geçmeyi reddetti";
    }
    void failureCauses() {
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        Store store;
        EmulatorProcess terminal;
        EmulatorOptions options;
        if (fault == "silent")
            options.arguments = QStringList{"--silent", "login"};
        if (fault == "busy")
            options.arguments = QStringList{"--refuse", "set_device_data:16"};
        QVERIFY(terminal.start(stateWith(records({"2024-03-05 08:00:00"})), options));
        TerminalRecord row;
        if (fault == "serial") {
            row = store.serial("Merkez", "/dev/yok", "");
        } else {
            row = store.ethernet("Merkez", "127.0.0.1",
                                 fault == "refused" ? deadPort() : terminal.port());
        }
        if (fault == "password")
            store.setColumn(row.id, "Sifre", "4321");
        for (const QStringList& args : {QStringList{"--all", "--new-only"},
                                        QStringList{"--terminal", "Merkez", "--new-only"}}) {
            const CollectResult r = collect(store.folder(), args);
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains("Merkez ") && r.err.contains(": başarısız, ") &&
                         r.err.contains(cause),
                     qPrintable(r.err));
        }
        LogDatabase log(store.folder());
        const QList<RunLogRow> rows = RunLog(log).last(0);
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows.at(0).cause.contains(cause));
        QCOMPARE(rows.at(0).result, RunLog::failed());
    }

    // The clock difference is in the line; --sync-clock sets a clock that is off.
    void clockDrift() {
        Site site;
        QVERIFY(site.start(records({"2024-03-05 08:00:00"})));
        CollectResult r =
            collect(site.store.folder(), {"--all", "--new-only", "--sync-clock", "60"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.contains("saat farkı -") && r.err.contains("(saat ayarlandı)"),
                 qPrintable(r.err));
        const QDateTime set = QDateTime::fromString(site.terminal.state().value("clock").toString(),
                                                    "yyyy-MM-dd HH:mm:ss");
        QVERIFY(qAbs(set.secsTo(QDateTime::currentDateTime())) < 120);
    }
};

QTEST_GUILESS_MAIN(TestNewOnly)
#include "test_new_only.moc"
