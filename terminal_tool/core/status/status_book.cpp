#include "status_book.h"

#include "delivered_records.h"
#include "log_database.h"
#include "run_log.h"
#include "terminal_report.h"

#include <QJsonDocument>
#include <algorithm>
#include <memory>

namespace {

// How far back the run log is read for a row: enough to find its last collection that did not
// fail, few enough to stay quick on a log of years.
constexpr int RunsRead = 100;

// The terminal a row's records are kept under (as a collection names it): the serial number it
// told; one that was reached but told none is known by its row; one not reached now by the
// terminal the row reached last.
QString identityOf(const QString& rowId, const TerminalFacts* facts,
                   const QHash<QString, QString>& rowTerminals) {
    if (facts && facts->reachable)
        return facts->informed && facts->info.serial ? *facts->info.serial : rowIdentity(rowId);
    const QString last = rowTerminals.value(rowId);
    return last.isEmpty() ? rowIdentity(rowId) : last;
}

} // namespace

StatusBook::StatusBook(LogDatabase& log) : log_(log) {
    log_.run(QStringLiteral("CREATE TABLE IF NOT EXISTS TerminalStatus (RowID TEXT PRIMARY KEY,"
                            " Checked TEXT NOT NULL, Facts TEXT NOT NULL)"));
    try {
        log_.run(QStringLiteral("CREATE INDEX IF NOT EXISTS RunLogByRow ON RunLog (TerminalID)"));
    } catch (const std::exception&) {
        // A Log.db that takes no writes is read without it, more slowly.
    }
}

void StatusBook::keep(const QList<TerminalFacts>& facts) {
    LogTransaction transaction(log_);
    QSqlQuery put = log_.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO TerminalStatus (RowID, Checked, Facts) VALUES (?, ?, ?)"));
    for (const TerminalFacts& f : facts)
        log_.exec(put,
                  {f.rowId, f.checked.toString(Qt::ISODate),
                   QString::fromUtf8(QJsonDocument(factsJson(f)).toJson(QJsonDocument::Compact))});
    transaction.commit();
}

QHash<QString, TerminalFacts> StatusBook::lastFacts() {
    QHash<QString, TerminalFacts> facts;
    QSqlQuery q = log_.run(QStringLiteral("SELECT RowID, Facts FROM TerminalStatus"));
    while (q.next()) {
        const QJsonDocument doc = QJsonDocument::fromJson(q.value(1).toString().toUtf8());
        // A damaged row is a row never checked.
        if (doc.isObject())
            facts.insert(q.value(0).toString(), factsFromJson(doc.object()));
    }
    return facts;
}

QHash<QString, TerminalBooks> StatusBook::books(const QList<TerminalRecord>& rows,
                                                const QHash<QString, TerminalFacts>& facts) {
    DeliveredRecords delivered(log_);
    const QHash<QString, DeliveryMark> marks = delivered.marks();
    const QHash<QString, QString> rowTerminals = delivered.rowTerminals();
    RunLog runLog(log_);
    QHash<QString, TerminalBooks> books;
    for (const TerminalRecord& row : rows) {
        TerminalBooks b;
        const auto f = facts.constFind(row.id);
        b.identity = identityOf(row.id, f == facts.constEnd() ? nullptr : &*f, rowTerminals);
        const DeliveryMark mark = marks.value(b.identity);
        b.delivered = std::max(mark.position, mark.counted);
        const RunLog::LastCollection last = runLog.lastCollectionOfRow(row.id, RunsRead);
        b.lastCollection = last.ended;
        b.lastLines = last.linesAppended;
        b.failedRuns = last.failedSince;
        // Older than the runs read: what Log.db marked last for the terminal.
        if (!b.lastCollection.isValid() && mark.lastRun.isValid()) {
            b.lastCollection = mark.lastRun;
            b.lastLines = mark.lastCount;
        }
        books.insert(row.id, b);
    }
    return books;
}

QList<PunchDay> StatusBook::punchDays(const QString& identity, const QDate& last, int days,
                                      const QDateTime& lastCollection) {
    DeliveredRecords delivered(log_);
    const QDate first = last.addDays(1 - days);
    const std::map<QDate, int> punches = delivered.dayPunches(identity, first, last);
    // Days before the terminal's first punch and from its last collection on are not known.
    const QDate known = delivered.firstPunchDay(identity);
    const QDate until = lastCollection.isValid() ? lastCollection.date() : QDate();
    QList<PunchDay> out;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        PunchDay d;
        d.day = day;
        const auto it = punches.find(day);
        d.punches = it == punches.end() ? 0 : it->second;
        d.missing = d.punches == 0 && day.dayOfWeek() <= 5 && known.isValid() && day >= known &&
                    until.isValid() && day < until;
        out.append(d);
    }
    return out;
}

QList<TerminalStatus> statusesOf(const QList<TerminalRecord>& rows,
                                 const QHash<QString, TerminalFacts>& facts,
                                 const QHash<QString, TerminalBooks>& books, const QDateTime& now) {
    QList<TerminalStatus> out;
    for (const TerminalRecord& row : rows) {
        TerminalFacts f = facts.value(row.id);
        f.rowId = row.id;
        f.name = row.name; // as the list names it now
        if (f.address.isEmpty())
            f.address = TerminalReport::start(row).address;
        out.append(assessStatus(f, books.value(row.id), now));
    }
    return out;
}

QList<TerminalStatus> keptStatuses(const QString& folder, const QList<TerminalRecord>& rows,
                                   const QDateTime& now) {
    LogDatabase log(folder);
    StatusBook book(log);
    const QHash<QString, TerminalFacts> facts = book.lastFacts();
    return statusesOf(rows, facts, book.books(rows, facts), now);
}

QList<TerminalStatus> checkAndKeep(const QString& folder, const QList<TerminalRecord>& rows,
                                   StatusCheck& check,
                                   const std::function<void(const TerminalStatus&)>& shown,
                                   QString& bookError) {
    std::unique_ptr<LogDatabase> log;
    std::unique_ptr<StatusBook> book;
    const auto failed = [&](const std::exception& e) {
        bookError = QString::fromUtf8(e.what());
        book.reset();
        log.reset();
    };
    try {
        log = std::make_unique<LogDatabase>(folder);
        book = std::make_unique<StatusBook>(*log);
    } catch (const std::exception& e) {
        failed(e);
    }
    QList<TerminalStatus> statuses;
    const QList<TerminalFacts> facts = check.run(rows, [&](int index, const TerminalFacts& found) {
        const TerminalRecord& row = rows.at(index);
        QHash<QString, TerminalBooks> books;
        try {
            if (book)
                books = book->books({row}, {{row.id, found}});
        } catch (const std::exception& e) {
            failed(e);
        }
        statuses.append(
            statusesOf({row}, {{row.id, found}}, books, QDateTime::currentDateTime()).first());
        if (shown)
            shown(statuses.last());
    });
    try {
        if (book)
            book->keep(facts);
    } catch (const std::exception& e) {
        failed(e);
    }
    return statuses;
}
