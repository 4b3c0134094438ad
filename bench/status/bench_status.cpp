// The terminals' status, as ratios and differences to a baseline measured side by side in the
// same run. Exits with 1 when a goal is missed.
//
// bench_status [TERMINALS] [DEAD] [PAIRS]   (defaults 50 10 5)
//
// 1. `selvanor status --parallel 16` over TERMINALS emulated terminals of which DEAD accept the
//    link but never answer, alternated PAIRS times with its baseline: `selvanor status` of one
//    such terminal alone, which is one time-out. Goal: at most one second more than the baseline.
// 2. The page "Terminal Durumu" opened (the tab chosen, its rows filled from Log.db and painted)
//    with TERMINALS terminals and a year of hourly collections in Log.db (run log, punches per
//    day), alternated 20 times with opening "Son aktarımlar" on the same window. Goal: under
//    100 ms.
// 3. The chart of one terminal's last 30 days, drawn from Log.db, alternated 20 times with what
//    it would cost from the record files: veri.txt of that year (400 people, four punches a
//    working day) read and its punches of the last 30 days counted per day.

#include "child_run.h"
#include "delivered_records.h"
#include "emulator_process.h"
#include "log_database.h"
#include "run_log.h"
#include "scripted_prompt.h"
#include "side_by_side.h"
#include "status_book.h"
#include "terminal_registry.h"
#include "terminal_status_page.h"
#include "window_set.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>
#include <vector>

namespace {

QTextStream out(stdout);

QString binDir() {
    const QString env = qEnvironmentVariable("SELVANO_BIN_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

QString newStore(QTemporaryDir& dir) {
    const QString folder = dir.path() + QLatin1Char('/');
    QString error;
    if (!TerminalRegistry::createStore(folder, &error))
        qFatal("%s", qPrintable(error));
    return folder;
}

QString addTerminal(const QString& folder, int index, quint16 port) {
    TerminalRecord row;
    row.name = QStringLiteral("T%1").arg(index, 2, 10, QLatin1Char('0'));
    row.terminalNo = QStringLiteral("1");
    row.tip = QStringLiteral("ethernet");
    row.ip = QStringLiteral("127.0.0.1");
    row.netPort = QString::number(port);
    row.password = QStringLiteral("0");
    return TerminalRegistry(folder + QStringLiteral("Data.db")).insert(row);
}

// Dead terminals spread over the list, as they are on a site.
bool isDead(int index, int total, int dead) {
    const int spacing = total / std::max(dead, 1);
    return dead > 0 && index % spacing == 0 && index / spacing < dead;
}

bool statusOfMany(int total, int dead, int pairs) {
    std::vector<std::unique_ptr<EmulatorProcess>> terminals;
    QTemporaryDir manyDir;
    QTemporaryDir oneDir;
    const QString many = newStore(manyDir);
    const QString one = newStore(oneDir);
    for (int i = 0; i < total; ++i) {
        terminals.push_back(std::make_unique<EmulatorProcess>());
        EmulatorOptions options;
        if (isDead(i, total, dead))
            options.arguments << QStringLiteral("--silent") << QStringLiteral("*");
        if (!terminals.back()->start(EmulatorProcess::defaultState(), options))
            qFatal("%s", qPrintable(terminals.back()->errorText()));
        addTerminal(many, i, terminals.back()->port());
        if (i == 0)
            addTerminal(one, i, terminals.back()->port());
    }
    const QString selvanor = binDir() + QStringLiteral("/selvanor");
    SideBySide timing;
    std::vector<double> over;
    for (int p = 0; p < pairs; ++p) {
        const ChildRun measured =
            runChild({selvanor, QStringLiteral("status"), QStringLiteral("--folder"), many,
                      QStringLiteral("--parallel"), QStringLiteral("16")});
        const ChildRun baseline =
            runChild({selvanor, QStringLiteral("status"), QStringLiteral("--folder"), one});
        if (measured.status != (dead > 0 ? 1 : 0) || baseline.status != 1)
            qFatal("status ended with %d and %d", measured.status, baseline.status);
        timing.add(measured.seconds, baseline.seconds);
        over.push_back(measured.seconds - baseline.seconds);
    }
    const double worst = *std::max_element(over.begin(), over.end());
    out << QStringLiteral("1. status of %1 terminals (%2 silent) at --parallel 16 against one "
                          "silent terminal (one time-out): %3; beyond the time-out min %4 s, "
                          "median %5 s, most %6 s\n")
               .arg(total)
               .arg(dead)
               .arg(timing.summary())
               .arg(*std::min_element(over.begin(), over.end()), 0, 'f', 2)
               .arg(SideBySide::median(over), 0, 'f', 2)
               .arg(worst, 0, 'f', 2);
    out.flush();
    return SideBySide::median(over) <= 1.0;
}

// A year of hourly collections of every terminal: the run log, delivered positions, the last
// check, and punches per day (400 people, four punches each working day).
void yearOfCollections(const QString& folder, int total, const QDate& today) {
    QList<TerminalRecord> rows;
    for (int i = 0; i < total; ++i) {
        TerminalRecord row;
        row.id = addTerminal(folder, i, 5005);
        rows.append(row);
    }
    LogDatabase log(folder);
    DeliveredRecords delivered(log);
    QList<TerminalFacts> facts;
    LogTransaction transaction(log);
    QSqlQuery run = log.prepare(QStringLiteral(
        "INSERT INTO RunLog (Started, Ended, TerminalID, Terminal, RecordsRead, LinesAppended, "
        "RecordsCleared, Result, Cause, Serial, Note) VALUES (?, ?, ?, ?, ?, ?, 0, ?, '', ?, '')"));
    const QDateTime start(today.addDays(-365), QTime(0, 5));
    for (int hour = 0; hour < 365 * 24; ++hour) {
        const QDateTime at = start.addSecs(3600LL * hour);
        const QString time = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        for (int i = 0; i < total; ++i) {
            const bool failed = (hour + i) % 97 == 0;
            log.exec(run,
                     {time, time, rows.at(i).id, QStringLiteral("T%1").arg(i), 70, 70,
                      failed ? RunLog::failed() : RunLog::done(), QStringLiteral("SV%1").arg(i)});
        }
    }
    transaction.commit();
    for (int i = 0; i < total; ++i) {
        DeliveryUpdate update;
        update.terminal = QStringLiteral("SV%1").arg(i);
        update.rowId = rows.at(i).id;
        update.position = 400000;
        for (QDate d = today.addDays(-365); d < today; d = d.addDays(1)) {
            if (d.dayOfWeek() <= 5)
                update.added[static_cast<int>(QDate(2000, 1, 1).daysTo(d))] = 1600;
        }
        delivered.markDelivered(update);
        TerminalFacts f;
        f.rowId = rows.at(i).id;
        f.checked = QDateTime::currentDateTime();
        f.reachable = i % 5 != 0;
        f.informed = f.reachable;
        f.info.serial = update.terminal;
        f.info.records = {400010, 1000000};
        f.info.lastPosition = 400010;
        f.clockAhead = i;
        facts.append(f);
    }
    StatusBook(log).keep(facts);
}

// The punches of the last 30 days per day, from veri.txt (the normal line format).
std::map<QDate, int> punchesFromRecordFile(const QString& path, const QDate& today) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    const QDate first = today.addDays(-29);
    std::map<QDate, int> days;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        const QDate day =
            QDate::fromString(QString::fromLatin1(line.mid(6, 10)), QStringLiteral("dd.MM.yyyy"));
        if (day >= first && day <= today)
            ++days[day];
    }
    return days;
}

void writeYearOfLines(const QString& path, const QDate& today) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray chunk;
    for (QDate d = today.addDays(-365); d < today; d = d.addDays(1)) {
        if (d.dayOfWeek() > 5)
            continue;
        const QByteArray date = d.toString(QStringLiteral("dd.MM.yyyy")).toLatin1();
        for (const char* time : {"08:01:00", "12:00:00", "13:00:00", "17:59:00"}) {
            for (int person = 1; person <= 400; ++person)
                chunk += QByteArray::number(person).rightJustified(5, '0') + ' ' + date + ' ' +
                         time + " 01 00  127.0.0.1\r\n";
        }
        file.write(chunk);
        chunk.clear();
    }
}

bool pageAndChart(int total) {
    QTemporaryDir dir;
    const QString folder = newStore(dir);
    const QDate today = QDate::currentDate();
    QElapsedTimer made;
    made.start();
    yearOfCollections(folder, total, today);
    writeYearOfLines(folder + QStringLiteral("veri.txt"), today);
    out << QStringLiteral("   (a year of %1 terminals written in %2 s; veri.txt %3 MB)\n")
               .arg(total)
               .arg(static_cast<double>(made.elapsed()) / 1000.0, 0, 'f', 1)
               .arg(static_cast<double>(QFile(folder + QStringLiteral("veri.txt")).size()) / 1e6, 0,
                    'f', 1);
    ScriptedPrompt prompt;
    WindowSet set(folder, prompt);
    Tfrmgiris& main = set.main;
    main.show();
    QApplication::processEvents();
    TerminalStatusPage& page = *main.statusPage;
    const auto open = [&](QWidget* tab) {
        QElapsedTimer t;
        t.start();
        main.PageControl1->setCurrentWidget(tab);
        main.repaint();
        QApplication::processEvents();
        const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
        main.PageControl1->setCurrentIndex(0);
        QApplication::processEvents();
        return seconds;
    };
    SideBySide opening;
    for (int p = 0; p < 20; ++p) {
        const double measured = open(&page);
        opening.add(measured, open(main.runLogPage));
    }
    if (page.statuses().size() != total || prompt.texts().size() > 0)
        qFatal("the page did not show every terminal");
    out << QStringLiteral("2. \"Terminal Durumu\" opened with %1 terminals and a year of hourly "
                          "collections against \"Son aktarımlar\": %2\n")
               .arg(total)
               .arg(opening.summary());

    main.PageControl1->setCurrentWidget(&page);
    page.statusView->setCurrentCell(0, 1);
    SideBySide chart;
    std::size_t days = 0;
    for (int p = 0; p < 20; ++p) {
        QElapsedTimer t;
        t.start();
        page.showChart();
        main.repaint();
        const double measured = static_cast<double>(t.nsecsElapsed()) / 1e9;
        t.restart();
        days = punchesFromRecordFile(folder + QStringLiteral("veri.txt"), today).size();
        chart.add(measured, static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    out << QStringLiteral("3. the chart of one terminal from Log.db against its 30 days counted "
                          "from veri.txt (%1 days with punches): %2\n")
               .arg(days)
               .arg(chart.summary());
    out.flush();
    return opening.medianMeasured() < 0.1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int total = args.size() > 0 ? args.at(0).toInt() : 50;
    const int dead = args.size() > 1 ? args.at(1).toInt() : 10;
    const int pairs = args.size() > 2 ? args.at(2).toInt() : 5;
    bool met = statusOfMany(total, dead, pairs);
    met = pageAndChart(total) && met;
    out << (met ? "goals met\n" : "a goal was missed\n");
    return met ? 0 : 1;
}
