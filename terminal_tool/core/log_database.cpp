#include "log_database.h"

#include <QAtomicInt>
#include <QSqlError>
#include <stdexcept>

namespace {

QAtomicInt connectionCounter;

const char* const kTables[] = {
    // Keys of the records one terminal delivered, one row per record day (counted from
    // 01.01.2000): a day's keys are read and written together, so a first run of 200,000 records
    // writes a few hundred rows. The keys are binary, a few bytes each (delivered_records.cpp).
    "CREATE TABLE IF NOT EXISTS DeliveredKeys (TerminalID TEXT NOT NULL, Day INTEGER NOT NULL,"
    " Keys BLOB NOT NULL, PRIMARY KEY (TerminalID, Day))",
    "CREATE TABLE IF NOT EXISTS DeliveredMark (TerminalID TEXT PRIMARY KEY, LastDay TEXT,"
    " TerminalClock TEXT)",
    "CREATE TABLE IF NOT EXISTS RunLog (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " Started TEXT, Ended TEXT, TerminalID TEXT, Terminal TEXT, RecordsRead INTEGER,"
    " LinesAppended INTEGER, RecordsCleared INTEGER, Result TEXT, Cause TEXT)",
    "CREATE TABLE IF NOT EXISTS ConvertedFile (Digest TEXT PRIMARY KEY, FileName TEXT,"
    " Converted TEXT, Lines INTEGER)",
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
        for (const char* table : kTables)
            run(QLatin1String(table));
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

void LogDatabase::rollback() {
    QSqlQuery query(db_);
    query.exec(QStringLiteral("ROLLBACK"));
}
