// The status of a terminal worked out from what a check found and what Log.db tells: its word
// and warnings, the records waiting, the line and JSON it is printed as, what Log.db keeps of
// it, its punches per day, and the figures written for monitoring.

#include "delivered_records.h"
#include "log_database.h"
#include "metrics_file.h"
#include "run_log.h"
#include "status_book.h"
#include "terminal_metrics.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// Registering TerminalFacts and TerminalBooks as metatypes lets QTest::addColumn and QFETCH carry
// them as row values in assess_data and assess; without these declarations the data-driven table
// cannot hold them.
Q_DECLARE_METATYPE(TerminalFacts)
Q_DECLARE_METATYPE(TerminalBooks)

namespace {

// Every assessment is measured against this fixed instant, so ages such as "25 hours ago" and the
// collection times printed in the line test are the same on every run, whatever the real date.
const QDateTime Now(QDate(2026, 12, 11), QTime(10, 0));

// A terminal that answered everything: 100 of 1,000 records, its clock 35 s ahead.
TerminalFacts answered() {
    TerminalFacts f;
    f.rowId = QStringLiteral("1");
    f.name = QStringLiteral("Merkez");
    f.address = QStringLiteral("192.168.0.10:5005");
    f.checked = Now;
    f.reachable = true;
    f.informed = true;
    f.info.serial = QStringLiteral("SV1");
    f.info.model = QStringLiteral("SVR100");
    f.info.firmware = QStringLiteral("2.4.1");
    // The clock and the offset are both set here, and assessStatus is given clockAhead as it
    // stands; the line test expects this 35 to be printed as "+35 sn".
    f.info.clock = Now.addSecs(35);
    f.info.users = {3, 3000};
    // Count and capacity pairs: 100 of 1000 records is 10 % full, well under the 95 % that the
    // "full" row shows as a warning.
    f.info.records = {100, 1000};
    // With collected() delivering up to position 1200, this position leaves 1245 − 1200 = 45
    // records waiting, the figure the waiting, line and metrics tests expect.
    f.info.lastPosition = 1245;
    f.clockAhead = 35;
    return f;
}

// A negative hoursAgo leaves lastCollection unset, meaning "never collected"; collected(25), for
// example, puts the last collection 25 h before Now, past the 24 hour limit that raises a warning.
TerminalBooks collected(int hoursAgo) {
    TerminalBooks b;
    b.identity = QStringLiteral("SV1");
    b.delivered = 1200;
    if (hoursAgo >= 0)
        b.lastCollection = Now.addSecs(-3600LL * hoursAgo);
    // lastLines is the line count shown in brackets after the last collection, "(12 satır)" in the
    // line test.
    b.lastLines = 12;
    return b;
}

// Only sample lines are kept: blank lines and the "# HELP" and "# TYPE" comment lines are dropped,
// so the expected lists compare just the samples, in their order.
QStringList dataLines(const QByteArray& text) {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            lines << line;
    }
    return lines;
}

// Days counted from 1 January 2000 serve as the keys of DeliveryUpdate::added, under which
// punchDays later reads each day's punches.
int dayNumber(const QDate& day) {
    return static_cast<int>(QDate(2000, 1, 1).daysTo(day));
}

} // namespace

class TestTerminalStatus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs what a check found with what Log.db knows, and gives the expected state word
    // and the exact warning list, in order.
    void assess_data() {
        QTest::addColumn<TerminalFacts>("facts");
        QTest::addColumn<TerminalBooks>("books");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("warnings");
        // Apart from reachable and cause, a default TerminalFacts is used; the cause text itself
        // becomes the first warning and the state turns to "hata".
        TerminalFacts refused;
        refused.reachable = false;
        refused.cause = QStringLiteral("Terminal bağlantıyı reddetti (Connection refused)");
        TerminalFacts full = answered();
        full.info.records = {950, 1000};
        TerminalFacts ninety = answered();
        ninety.info.records = {900, 1000};
        TerminalFacts drifting = answered();
        drifting.clockAhead = -600;
        TerminalFacts justWithin = answered();
        justWithin.clockAhead = 120;
        TerminalFacts noClock = answered();
        // Both the clock and the offset are removed, so the warning is "saat okunamadı" rather
        // than an offset.
        noClock.info.clock.reset();
        noClock.clockAhead.reset();
        TerminalFacts infoRefused = answered();
        infoRefused.informed = false;
        // With informed false and info cleared, the warning is infoProblem prefixed with "Terminal
        // bilgisi alınamadı: ".
        infoRefused.info = {};
        infoRefused.infoProblem = QStringLiteral("Terminal bilgi isteğini reddetti");
        TerminalBooks failedTwice = collected(1);
        failedTwice.failedRuns = 2;
        TerminalBooks failedOnce = collected(1);
        failedOnce.failedRuns = 1;

        // Thresholds the rows pin down: 950/1000 warns and 900/1000 does not; −600 s warns and 120
        // s does not; 25 hours without a collection warns.
        QTest::newRow("up") << answered() << collected(1) << "tamam" << QStringList();
        QTest::newRow("refused") << refused << collected(1) << "hata" << QStringList{refused.cause};
        // A terminal never checked is "hata" even when its books are in order.
        QTest::newRow("never checked") << TerminalFacts() << collected(1) << "hata"
                                       << QStringList{QStringLiteral("Terminal denetlenmedi")};
        QTest::newRow("full") << full << collected(1) << "uyarı"
                              << QStringList{QStringLiteral("kayıtlar %95 dolu (950/1000)")};
        QTest::newRow("90 % is not yet full") << ninety << collected(1) << "tamam" << QStringList();
        QTest::newRow("drifting") << drifting << collected(1) << "uyarı"
                                  << QStringList{QStringLiteral("saat farkı -600 sn")};
        QTest::newRow("120 s off is not yet drifting")
            << justWithin << collected(1) << "tamam" << QStringList();
        QTest::newRow("clock not told")
            << noClock << collected(1) << "uyarı" << QStringList{QStringLiteral("saat okunamadı")};
        QTest::newRow("information refused")
            << infoRefused << collected(1) << "uyarı"
            << QStringList{
                   QStringLiteral("Terminal bilgisi alınamadı: Terminal bilgi isteğini reddetti")};
        QTest::newRow("never collected") << answered() << collected(-1) << "uyarı"
                                         << QStringList{QStringLiteral("hiç aktarılmadı")};
        QTest::newRow("a day without a collection")
            << answered() << collected(25) << "uyarı"
            << QStringList{QStringLiteral("24 saatten uzun süredir aktarılmadı")};
        // A single failed run reads "son aktarım başarısız" with no count, whereas two failures
        // carry the number, as in the last row.
        QTest::newRow("last collection failed")
            << answered() << failedOnce << "uyarı"
            << QStringList{QStringLiteral("son aktarım başarısız")};
        // Warnings accumulate: the connection cause comes first, then the warning from the books,
        // and the state stays "hata".
        QTest::newRow("refused, and failed twice")
            << refused << failedTwice << "hata"
            << QStringList{refused.cause, QStringLiteral("son 2 aktarım başarısız")};
    }
    void assess() {
        QFETCH(TerminalFacts, facts);
        QFETCH(TerminalBooks, books);
        QFETCH(QString, state);
        QFETCH(QStringList, warnings);
        // Now is passed in explicitly, so the age of the last collection is taken from the fixed
        // instant rather than the clock.
        const TerminalStatus s = assessStatus(facts, books, Now);
        QCOMPARE(stateWord(s.state), state);
        QCOMPARE(s.warnings, warnings);
    }

    // −1 in lastPosition, held and waiting stands for a value the terminal did not give or that
    // cannot be known.
    void waiting_data() {
        QTest::addColumn<bool>("informed");
        QTest::addColumn<qint64>("lastPosition"); // -1: not told
        QTest::addColumn<qint64>("held");         // -1: not told
        QTest::addColumn<qint64>("delivered");
        QTest::addColumn<qint64>("waiting"); // -1: not known
        // Traces: 1245 − 1200 = 45; never collected (delivered 0) falls back to the 30 records
        // held rather than 1245; a missing held count still gives 45 from the position; position
        // 100 below delivered 150 gives 0, never a negative count; a missing position or no
        // information leaves waiting unknown.
        QTest::newRow("new since the last collection")
            << true << 1245LL << 1200LL << 1200LL << 45LL;
        QTest::newRow("never collected: what it holds") << true << 1245LL << 30LL << 0LL << 30LL;
        QTest::newRow("holds count not told") << true << 1245LL << -1LL << 1200LL << 45LL;
        QTest::newRow("checked before the last collection")
            << true << 100LL << 100LL << 150LL << 0LL;
        QTest::newRow("position not told") << true << -1LL << 100LL << 0LL << -1LL;
        QTest::newRow("not informed") << false << 1245LL << 100LL << 0LL << -1LL;
    }
    void waiting() {
        QFETCH(bool, informed);
        QFETCH(qint64, lastPosition);
        QFETCH(qint64, held);
        QFETCH(qint64, delivered);
        QFETCH(qint64, waiting);
        TerminalFacts f = answered();
        f.informed = informed;
        // −1 becomes std::nullopt, so a single table can express both given and missing optionals.
        f.info.lastPosition = lastPosition < 0 ? std::nullopt : std::optional<qint64>(lastPosition);
        f.info.records.count = held < 0 ? std::nullopt : std::optional<qint64>(held);
        TerminalBooks b = collected(1);
        // TerminalBooks keeps delivered as std::uint64_t, so the row's qint64 is cast.
        b.delivered = static_cast<std::uint64_t>(delivered);
        const TerminalStatus s = assessStatus(f, b, Now);
        // value_or(-1) turns an unknown waiting count into −1, so it can be compared with the
        // column.
        QCOMPARE(s.waiting.value_or(-1), waiting);
    }

    // What a person reads: every figure, "?" for what is unknown, nothing raw from outside.
    void line() {
        TerminalFacts f = answered();
        // The name carries CR, LF and an ESC colour sequence; the expected line shows them escaped
        // as \r, \n and \e, so a printed name can neither split the line nor recolour the
        // terminal.
        f.name = QStringLiteral("Kapı\r\n\x1b[32mtamam");
        const QString text = statusLine(assessStatus(f, collected(1), Now));
        // Unknown fingerprint, card and password counts print as "?"; the last collection is Now
        // minus one hour, hence 09:00:00, with lastLines 12 and 45 waiting.
        QCOMPARE(text, QStringLiteral(
                           "Kapı\\r\\n\\e[32mtamam 192.168.0.10:5005: tamam; seri SV1, model "
                           "SVR100, yazılım 2.4.1; kullanıcı 3/3000, parmak izi ?, kart ?, şifre "
                           "?, kayıt 100/1000; saat farkı +35 sn; son aktarım 11.12.2026 "
                           "09:00:00 (12 satır); bekleyen 45 kayıt"));
        // An unreachable terminal with empty info: after "hata", the cause and the books warning
        // are joined with "; " in brackets, the serial comes from the books' identity SV1, the
        // last collection reads "yok" and waiting "?".
        TerminalFacts down;
        down.name = QStringLiteral("Depo");
        down.cause = QStringLiteral("Terminal zamanında cevap vermedi.");
        QCOMPARE(statusLine(assessStatus(down, collected(-1), Now)),
                 QStringLiteral("Depo: hata (Terminal zamanında cevap vermedi.; hiç aktarılmadı); "
                                "seri SV1; son aktarım yok; bekleyen ?"));
    }

    // Log.db keeps the facts as they were found; a damaged row is a row never checked.
    void factsKept() {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        LogDatabase log(folder);
        StatusBook book(log);
        TerminalFacts down;
        down.rowId = QStringLiteral("2");
        down.name = QStringLiteral("Depo");
        down.checked = Now;
        down.cause = QStringLiteral("Terminal bağlantıyı reddetti");
        // Both facts are kept first; the raw INSERT then adds row 3 with text that is not valid
        // JSON, straight into the TerminalStatus table.
        book.keep({answered(), down});
        log.run(QStringLiteral("INSERT INTO TerminalStatus VALUES ('3', '', '{kırık')"));
        const QHash<QString, TerminalFacts> kept = book.lastFacts();
        // The damaged row 3 is not among the kept facts; lastFacts is keyed by rowId.
        QCOMPARE(kept.size(), 2);
        for (const TerminalFacts& f : {answered(), down}) {
            const TerminalFacts back = kept.value(f.rowId);
            // Comparing through factsJson covers every serialised field; info and clockAhead are
            // also compared directly, so a field missing from the JSON would still be caught.
            QCOMPARE(QJsonDocument(factsJson(back)), QJsonDocument(factsJson(f)));
            QVERIFY(back.info == f.info);
            QCOMPARE(back.clockAhead, f.clockAhead);
        }
    }

    // The last collection that did not fail, the failed ones since, the position delivered, and
    // the terminal a row not reached now is known by.
    void books() {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        LogDatabase log(folder);
        StatusBook book(log);
        RunLog runLog(log);
        // Each run row starts the given number of minutes from Now and ends 2 s later; the end
        // time is what lastCollection is expected to report.
        const auto run = [&](const QString& row, const QString& result, int minutes, int lines) {
            RunLogRow r;
            r.terminalId = row;
            r.started = Now.addSecs(60LL * minutes);
            r.ended = r.started.addSecs(2);
            r.result = result;
            r.linesAppended = lines;
            runLog.add(r);
        };
        // Row 1, oldest first: done at −300 min, noData at −240, failed at −180 and −120. The
        // newest run that did not fail is the noData one, so lastCollection is −240 min + 2 s and
        // lastLines is 0, and the two failures after it give failedRuns 2.
        run("1", RunLog::done(), -300, 40);
        run("1", RunLog::noData(), -240, 0);
        run("1", RunLog::failed(), -180, 0);
        run("1", RunLog::failed(), -120, 0);
        // Row 2 has a single successful run with 7 lines and no failures.
        run("2", RunLog::done(), -60, 7);
        DeliveredRecords delivered(log);
        DeliveryUpdate update;
        update.terminal = QStringLiteral("SV1");
        update.rowId = QStringLiteral("1");
        update.position = 1200;
        update.linesAppended = 40;
        // This delivery record gives row 1 its identity SV1 and its delivered position 1200.
        delivered.markDelivered(update);
        TerminalRecord one;
        one.id = QStringLiteral("1");
        TerminalRecord two;
        two.id = QStringLiteral("2");
        TerminalFacts notReached;
        // Row 1 is passed with facts from a check that did not reach it, yet keeps identity SV1
        // from the delivery record; row 2 has neither a delivery nor facts and is known as "#2".
        const QHash<QString, TerminalBooks> b =
            book.books({one, two}, {{QStringLiteral("1"), notReached}});
        const TerminalBooks& first = b.value(QStringLiteral("1"));
        QCOMPARE(first.identity, QStringLiteral("SV1"));
        QCOMPARE(first.delivered, std::uint64_t(1200));
        QCOMPARE(first.failedRuns, 2);
        QCOMPARE(first.lastCollection, Now.addSecs(-240 * 60 + 2));
        QCOMPARE(first.lastLines, 0);
        const TerminalBooks& second = b.value(QStringLiteral("2"));
        QCOMPARE(second.identity, QStringLiteral("#2"));
        QCOMPARE(second.failedRuns, 0);
        QCOMPARE(second.lastLines, 7);
    }

    // A working day without a punch stands out between the first punch and the last collection.
    void punchDays() {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        LogDatabase log(folder);
        StatusBook book(log);
        DeliveredRecords delivered(log);
        DeliveryUpdate update;
        // Each listed day is given as many punches as its day of the month, so the expected total
        // is the sum of those day numbers.
        update.terminal = QStringLiteral("SV1");
        // Thursday 26.11 is the first day; Thursday 10.12 and Monday 30.11 have no punch.
        for (const QDate& d :
             {QDate(2026, 11, 26), QDate(2026, 11, 27), QDate(2026, 12, 1), QDate(2026, 12, 2),
              QDate(2026, 12, 3), QDate(2026, 12, 4), QDate(2026, 12, 5), QDate(2026, 12, 7),
              QDate(2026, 12, 8), QDate(2026, 12, 9)})
            update.added[dayNumber(d)] = d.day();
        delivered.markDelivered(update);
        const QList<PunchDay> days =
            book.punchDays(QStringLiteral("SV1"), QDate(2026, 12, 11), 30, Now);
        QCOMPARE(days.size(), 30);
        QCOMPARE(days.first().day, QDate(2026, 11, 12));
        QStringList missing;
        int total = 0;
        for (const PunchDay& d : days) {
            total += d.punches;
            if (d.missing)
                missing << d.day.toString(QStringLiteral("dd.MM"));
        }
        // Only 30.11 and 10.12 count: days before the first punch on 26.11 are not flagged, nor
        // are the weekends 28–29.11 and 6.12, nor 11.12, the day of the collection itself.
        QCOMPARE(missing, (QStringList{"30.11", "10.12"}));
        QCOMPARE(total, 26 + 27 + 1 + 2 + 3 + 4 + 5 + 7 + 8 + 9);
        // Never collected: nothing is known to be missing.
        for (const PunchDay& d : book.punchDays(QStringLiteral("SV1"), QDate(2026, 12, 11), 30, {}))
            QVERIFY(!d.missing);
    }

    // Rows for label escaping: a quote and a backslash each get a backslash, LF becomes \n, and
    // the other control characters (CR and ESC here) are replaced with U+FFFD.
    void labelValues_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "Merkez Kapı"
                               << "Merkez Kapı";
        QTest::newRow("quote and backslash") << "a\"b\\c"
                                             << "a\\\"b\\\\c";
        QTest::newRow("line feed") << "a\nb"
                                   << "a\\nb";
        QTest::newRow("other control characters") << "a\rb\x1b[2J"
                                                  << "a\uFFFDb\uFFFD[2J";
    }
    void labelValues() {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(MetricsText::labelValue(value), written);
    }

    // Every sample follows its metric's HELP and TYPE lines; unknown figures are left out.
    void statusFigures() {
        // Row 2 has a quote in its name, no information and was never collected, so among its
        // figures only up, state and failed_collections appear; the unknown ones are left out.
        TerminalFacts down;
        down.rowId = QStringLiteral("2");
        down.name = QStringLiteral("De\"po");
        const QList<TerminalStatus> statuses{assessStatus(answered(), collected(1), Now),
                                             assessStatus(down, collected(-1), Now)};
        // The state appears as a number: "tamam" as 0 and "hata" as 2 in the expected samples.
        const QByteArray text = statusMetrics(statuses, Now);
        // Row 1's last collection, Now minus one hour, is written in epoch seconds.
        const QString last = QString::number(Now.addSecs(-3600).toSecsSinceEpoch());
        const QStringList expected{
            "selvanor_status_timestamp_seconds " + QString::number(Now.toSecsSinceEpoch()),
            "selvanor_status_terminal_up{id=\"1\",terminal=\"Merkez\"} 1",
            "selvanor_status_terminal_up{id=\"2\",terminal=\"De\\\"po\"} 0",
            "selvanor_status_terminal_state{id=\"1\",terminal=\"Merkez\"} 0",
            "selvanor_status_terminal_state{id=\"2\",terminal=\"De\\\"po\"} 2",
            "selvanor_status_terminal_info{id=\"1\",terminal=\"Merkez\",serial=\"SV1\","
            "model=\"SVR100\",firmware=\"2.4.1\"} 1",
            "selvanor_status_terminal_count{id=\"1\",terminal=\"Merkez\",kind=\"users\"} 3",
            "selvanor_status_terminal_count{id=\"1\",terminal=\"Merkez\",kind=\"records\"} 100",
            "selvanor_status_terminal_capacity{id=\"1\",terminal=\"Merkez\",kind=\"users\"} 3000",
            "selvanor_status_terminal_capacity{id=\"1\",terminal=\"Merkez\",kind=\"records\"} "
            "1000",
            "selvanor_status_terminal_clock_offset_seconds{id=\"1\",terminal=\"Merkez\"} 35",
            "selvanor_status_terminal_waiting_records{id=\"1\",terminal=\"Merkez\"} 45",
            "selvanor_status_terminal_last_collection_timestamp_seconds{id=\"1\",terminal="
            "\"Merkez\"} " +
                last,
            "selvanor_status_terminal_failed_collections{id=\"1\",terminal=\"Merkez\"} 0",
            "selvanor_status_terminal_failed_collections{id=\"2\",terminal=\"De\\\"po\"} 0"};
        QCOMPARE(dataLines(text), expected);
        // Each metric is announced once, right before its samples.
        static const QRegularExpression sample(QStringLiteral("^([a-z_]+)(\\{.*\\})? -?[0-9]+$"));
        QString announced;
        // announced holds the name from the latest "# TYPE" line; any sample whose name differs
        // from it, such as one printed under another metric's header, fails the comparison.
        for (const QString& line : QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("# TYPE ")))
                announced = line.section(QLatin1Char(' '), 2, 2);
            if (line.startsWith(QLatin1Char('#')))
                continue;
            const QRegularExpressionMatch m = sample.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            QCOMPARE(m.captured(1), announced);
        }
    }

    // A run of 2500 ms is printed as 2.5 s; a failed report whose counts were never set gives 0
    // records read and 0 lines; last collection times and failed runs come from the books, not
    // from the run.
    void collectFigures() {
        CollectRunFigures run;
        run.started = Now;
        run.ended = Now.addMSecs(2500);
        run.exitStatus = 1;
        TerminalReport done;
        done.log.terminalId = QStringLiteral("1");
        done.log.terminal = QStringLiteral("Merkez");
        done.log.result = RunLog::done();
        done.log.recordsRead = 120;
        done.log.linesAppended = 12;
        TerminalReport failed;
        failed.log.terminalId = QStringLiteral("2");
        failed.log.terminal = QStringLiteral("Depo");
        failed.log.result = RunLog::failed();
        run.reports = {done, failed};
        TerminalRecord one;
        one.id = QStringLiteral("1");
        one.name = QStringLiteral("Merkez");
        TerminalRecord two;
        two.id = QStringLiteral("2");
        two.name = QStringLiteral("Depo");
        // Row 2's books: last collection 30 h before Now and two failed runs, expected in its
        // failed_collections sample.
        TerminalBooks failing = collected(30);
        failing.failedRuns = 2;
        const QStringList lines =
            dataLines(collectMetrics(run, {one, two}, {{one.id, collected(0)}, {two.id, failing}}));
        const QStringList expected{
            "selvanor_collect_timestamp_seconds " + QString::number(run.ended.toSecsSinceEpoch()),
            "selvanor_collect_duration_seconds 2.5",
            "selvanor_collect_exit_status 1",
            "selvanor_collect_terminal_success{id=\"1\",terminal=\"Merkez\"} 1",
            "selvanor_collect_terminal_success{id=\"2\",terminal=\"Depo\"} 0",
            "selvanor_collect_terminal_records_read{id=\"1\",terminal=\"Merkez\"} 120",
            "selvanor_collect_terminal_records_read{id=\"2\",terminal=\"Depo\"} 0",
            "selvanor_collect_terminal_lines_appended{id=\"1\",terminal=\"Merkez\"} 12",
            "selvanor_collect_terminal_lines_appended{id=\"2\",terminal=\"Depo\"} 0",
            "selvanor_collect_terminal_last_collection_timestamp_seconds{id=\"1\",terminal="
            "\"Merkez\"} " +
                QString::number(Now.toSecsSinceEpoch()),
            "selvanor_collect_terminal_last_collection_timestamp_seconds{id=\"2\",terminal="
            "\"Depo\"} " +
                QString::number(Now.addSecs(-30 * 3600).toSecsSinceEpoch()),
            "selvanor_collect_terminal_failed_collections{id=\"1\",terminal=\"Merkez\"} 0",
            "selvanor_collect_terminal_failed_collections{id=\"2\",terminal=\"Depo\"} 2"};
        QCOMPARE(lines, expected);
    }

    // The file is replaced, never rewritten in place: a reader holding the old one keeps it whole.
    void metricsFileReplaced() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("selvanor.prom"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("eski\n");
        old.close();
        // A second name for the old file, as a reader that opened it holds it.
        QCOMPARE(::link(qPrintable(path), qPrintable(dir.filePath(QStringLiteral("reader")))), 0);
        writeMetricsFile(path, "yeni 1\n");
        QFile now(path);
        QVERIFY(now.open(QIODevice::ReadOnly));
        QCOMPARE(now.readAll(), QByteArray("yeni 1\n"));
        QFile held(dir.filePath(QStringLiteral("reader")));
        QVERIFY(held.open(QIODevice::ReadOnly));
        QCOMPARE(held.readAll(), QByteArray("eski\n"));
        // Writing into a directory that does not exist throws std::runtime_error, so the failure
        // is reported to the caller.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 writeMetricsFile(dir.filePath(QStringLiteral("yok/x.prom")), "x"));
    }
};

// No widgets are needed here, so the test runs without a GUI application, unlike the page test.
QTEST_GUILESS_MAIN(TestTerminalStatus)
#include "test_terminal_status.moc"
