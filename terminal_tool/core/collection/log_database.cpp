#include "log_database.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>
#include <stdexcept>

namespace {

QAtomicInt connectionCounter;

const char* const kTables[] = {
    // Keys of the records a row of the terminal list delivered under an earlier release, one
    // row per record day (counted from 01.01.2000), binary, a few bytes each
    // (delivered_records.cpp). Read once, by the first device that row reports, then removed.
    "CREATE TABLE IF NOT EXISTS DeliveredKeys (TerminalID TEXT NOT NULL, Day INTEGER NOT NULL,"
    " Keys BLOB NOT NULL, PRIMARY KEY (TerminalID, Day))",
    "CREATE TABLE IF NOT EXISTS DeliveredMark (TerminalID TEXT PRIMARY KEY, LastDay TEXT,"
    " TerminalClock TEXT)",
    // Per terminal identity (its serial number, "#<row ID>" when it tells none): every record up
    // to Position delivered, the key of that record, punches counted up to Counted, and the
    // last collection that delivered from it (when, lines appended).
    "CREATE TABLE IF NOT EXISTS Delivery (Terminal TEXT PRIMARY KEY, Position INTEGER NOT NULL"
    " DEFAULT 0, PositionKey BLOB, Counted INTEGER NOT NULL DEFAULT 0, LastRun TEXT,"
    " LastCount INTEGER NOT NULL DEFAULT 0)",
    // Punches delivered per terminal identity and record day (from 01.01.2000), counted once.
    "CREATE TABLE IF NOT EXISTS DayPunches (Terminal TEXT NOT NULL, Day INTEGER NOT NULL,"
    " Punches INTEGER NOT NULL, PRIMARY KEY (Terminal, Day))",
    // The identity each row of the terminal list reached last, and since when.
    "CREATE TABLE IF NOT EXISTS RowTerminal (RowID TEXT PRIMARY KEY, Terminal TEXT NOT NULL,"
    " Since TEXT)",
    // What a run is about to append, noted before the first line: a run that ends before it
    // marks what it delivered leaves it for the next run (delivery_plan.h).
    "CREATE TABLE IF NOT EXISTS PendingDelivery (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " Terminal TEXT, Plan BLOB, Answer BLOB)",
    // One row rewritten to see that Log.db takes writes before a terminal is read.
    "CREATE TABLE IF NOT EXISTS WriteCheck (ID INTEGER PRIMARY KEY, Checked TEXT)",
    "CREATE TABLE IF NOT EXISTS RunLog (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " Started TEXT, Ended TEXT, TerminalID TEXT, Terminal TEXT, RecordsRead INTEGER,"
    " LinesAppended INTEGER, RecordsCleared INTEGER, Result TEXT, Cause TEXT, Serial TEXT,"
    " Note TEXT)",
    "CREATE TABLE IF NOT EXISTS ConvertedFile (Digest TEXT PRIMARY KEY, FileName TEXT,"
    " Converted TEXT, Lines INTEGER)",
};

// Columns added since a table was first made, for a Log.db of an earlier release.
const char* const kAddedColumns[][2] = {
    {"RunLog", "Serial TEXT"},
    {"RunLog", "Note TEXT"},
};

} // namespace

LogDatabase::LogDatabase(const QString& folder)
    : path_(path(folder)),
      connectionName_(QStringLiteral("log-%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db_.setDatabaseName(path_);
    // The window and a scheduled collect may write at the same time; one waits for the other.
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    try {
        if (!db_.open())
            fail(db_.lastError().text());
        // A new Log.db gives back the room of a removed note (a whole answer) to the disk.
        run(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
        for (const char* table : kTables)
            run(QLatin1String(table));
        for (const auto& [table, column] : kAddedColumns) {
            const QString name = QString::fromLatin1(column).section(QLatin1Char(' '), 0, 0);
            QSqlQuery info = run(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)));
            bool present = false;
            while (info.next())
                present = present || info.value(1).toString() == name;
            if (!present) {
                QSqlQuery add(db_);
                // A window and a scheduled run may add it at once: the second finds it there.
                add.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                             .arg(QLatin1String(table), QLatin1String(column)));
            }
        }
    } catch (...) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        throw;
    }
}

LogDatabase::~LogDatabase() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

void LogDatabase::fail(const QString& text) const {
    throw std::runtime_error(
        QStringLiteral("Günlük dosyası yazılamadı: %1: %2").arg(path_, text).toStdString());
}

QSqlQuery LogDatabase::run(const QString& statement, const QVariantList& values) {
    QSqlQuery query = prepare(statement);
    exec(query, values);
    return query;
}

QSqlQuery LogDatabase::prepare(const QString& statement) {
    QSqlQuery query(db_);
    if (!query.prepare(statement))
        fail(query.lastError().text());
    return query;
}

void LogDatabase::exec(QSqlQuery& query, const QVariantList& values) {
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(static_cast<int>(i), values.at(i));
    if (!query.exec())
        fail(query.lastError().text());
}

void LogDatabase::begin() {
    // IMMEDIATE takes the write lock at once: two writers never both read, then both write.
    run(QStringLiteral("BEGIN IMMEDIATE"));
}

void LogDatabase::commit() {
    run(QStringLiteral("COMMIT"));
}

void LogDatabase::releaseFreePages() {
    // Through SQLite itself: the pragma frees a page a step, and Qt steps such a statement once.
    if (auto* handle = *static_cast<sqlite3* const*>(db_.driver()->handle().data()))
        sqlite3_exec(handle, "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr);
}

void LogDatabase::rollback() {
    QSqlQuery query(db_);
    query.exec(QStringLiteral("ROLLBACK"));
}
