/*
 * Stores and reads RunLog rows through the shared LogDatabase with positional placeholders. Times
 * are written as text in one format and parsed back with the same one, so add and the readers must
 * agree on it. last goes through newest, which builds the query and maps columns to fields.
 * lastCollectionOfRow runs its own narrower query, and text formats a row without touching the
 * database.
 */
#include "run_log.h"

#include "log_database.h"
#include "text_escape.h"

#include <QStringList>
#include <algorithm>

namespace {

// Seconds precision: a time read back has lost its milliseconds.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

} // namespace

void RunLog::add(const RunLogRow& row) {
    // The values follow the column order of the statement, one per placeholder.
    log_.run(QStringLiteral("INSERT INTO RunLog (Started, Ended, TerminalID, Terminal, "
                            "RecordsRead, LinesAppended, RecordsCleared, Result, Cause, Serial, "
                            "Note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {row.started.toString(TimeFormat), row.ended.toString(TimeFormat), row.terminalId,
              row.terminal, row.recordsRead, row.linesAppended, row.recordsCleared, row.result,
              row.cause, row.serial, row.note});
}

QList<RunLogRow> RunLog::last(int count, const QString& terminal) {
    // An empty terminal name selects every terminal's rows.
    QList<RunLogRow> rows = terminal.isEmpty()
                                ? newest(QString(), {}, count)
                                : newest(QStringLiteral(" WHERE Terminal = ?"), {terminal}, count);
    // newest returns newest first; reversing gives the oldest first.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

RunLog::LastCollection RunLog::lastCollectionOfRow(const QString& terminalId, int within) {
    // Only the one time wanted is parsed: a page of fifty terminals opens at once.
    QSqlQuery query = log_.run(QStringLiteral("SELECT Result, Ended, LinesAppended FROM RunLog "
                                              "WHERE TerminalID = ? ORDER BY ID DESC LIMIT ?"),
                               {terminalId, within});
    LastCollection last;
    // Rows come newest first. Each failed row before the first other result raises failedSince,
    // and when all of them failed, ended stays invalid. For failed, done, failed it gives
    // failedSince 1 and the done row's end.
    while (query.next()) {
        if (query.value(0).toString() != failed()) {
            last.ended = QDateTime::fromString(query.value(1).toString(), TimeFormat);
            last.linesAppended = query.value(2).toInt();
            break;
        }
        ++last.failedSince;
    }
    return last;
}

// values is taken by copy, so appending the limit leaves the caller's list alone.
QList<RunLogRow> RunLog::newest(const QString& where, QVariantList values, int count) {
    QString statement =
        QStringLiteral("SELECT Started, Ended, TerminalID, Terminal, RecordsRead, LinesAppended, "
                       "RecordsCleared, Result, Cause, Serial, Note FROM RunLog") +
        where + QStringLiteral(" ORDER BY ID DESC");
    // A count of 0 or less adds no LIMIT and returns all rows.
    if (count > 0) {
        statement += QStringLiteral(" LIMIT ?");
        values << count;
    }
    QSqlQuery query = log_.run(statement, values);
    QList<RunLogRow> rows;
    while (query.next()) {
        RunLogRow row;
        row.started = QDateTime::fromString(query.value(0).toString(), TimeFormat);
        row.ended = QDateTime::fromString(query.value(1).toString(), TimeFormat);
        row.terminalId = query.value(2).toString();
        row.terminal = query.value(3).toString();
        row.recordsRead = query.value(4).toInt();
        row.linesAppended = query.value(5).toInt();
        row.recordsCleared = query.value(6).toInt();
        row.result = query.value(7).toString();
        row.cause = query.value(8).toString();
        row.serial = query.value(9).toString();
        row.note = query.value(10).toString();
        rows.append(row);
    }
    return rows;
}

QString RunLog::text(const RunLogRow& row) {
    // Times and counts are formatted here and need no escaping; names and other outside text do.
    QStringList fields{row.started.toString(TimeFormat),
                       row.ended.toString(TimeFormat),
                       escapeControlCharacters(row.terminalId),
                       escapeControlCharacters(row.terminal),
                       QStringLiteral("okunan %1").arg(row.recordsRead),
                       QStringLiteral("eklenen %1").arg(row.linesAppended),
                       QStringLiteral("silinen %1").arg(row.recordsCleared)};
    // Serial, cause and note appear only when not empty, so the number of fields varies from row
    // to row.
    if (!row.serial.isEmpty())
        fields << QStringLiteral("seri ") + escapeControlCharacters(row.serial);
    fields << row.result;
    for (const QString& text : {row.cause, row.note}) {
        if (!text.isEmpty())
            fields << escapeControlCharacters(text);
    }
    return fields.join(QLatin1Char('\t'));
}
