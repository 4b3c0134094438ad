#pragma once
// Log.db, the program's own bookkeeping beside the terminal list: which records each terminal
// has delivered, one row per terminal and collection, and the exported files already converted.
// Each object opens a connection of its own, so it belongs to the thread that made it.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

class LogDatabase {
public:
    // folder ends with a separator. Log.db and its tables are created when missing (a window
    // and a scheduled run may both do it at once). Throws std::runtime_error naming the file
    // ("Günlük dosyası yazılamadı: ...").
    explicit LogDatabase(const QString& folder);
    ~LogDatabase();
    LogDatabase(const LogDatabase&) = delete;
    LogDatabase& operator=(const LogDatabase&) = delete;

    static QString path(const QString& folder) { return folder + QStringLiteral("Log.db"); }

    // Prepares statement, binds values in order and runs it; throws with the database's text.
    QSqlQuery run(const QString& statement, const QVariantList& values = {});
    // The same in two steps, for a statement run many times in a loop.
    QSqlQuery prepare(const QString& statement);
    void exec(QSqlQuery& query, const QVariantList& values);
    void begin();
    void commit();
    void rollback();
    // Gives the pages freed by removed rows back to the disk (a delivery's note holds a whole
    // answer); outside a transaction.
    void releaseFreePages();

private:
    [[noreturn]] void fail(const QString& text) const;

    QString path_;
    QString connectionName_;
    QSqlDatabase db_;
};

// A transaction that is rolled back unless committed, so an error leaves nothing half-done.
class LogTransaction {
public:
    explicit LogTransaction(LogDatabase& log) : log_(log) { log_.begin(); }
    ~LogTransaction() {
        if (!done_)
            log_.rollback();
    }
    LogTransaction(const LogTransaction&) = delete;
    LogTransaction& operator=(const LogTransaction&) = delete;
    void commit() {
        log_.commit();
        done_ = true;
    }

private:
    LogDatabase& log_;
    bool done_ = false;
};
