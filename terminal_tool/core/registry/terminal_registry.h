#pragma once
// The terminal list (table Terminal of Data.db) and the scratch table ENROLLINFO.
// Each registry object opens its own connection, so a worker thread can make one of its own.

#include "terminal_session.h"

#include <QDeadlineTimer>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QCollator;

class TerminalRegistry {
public:
    // dataDbPath: the store's Data.db. Throws std::runtime_error when it cannot be opened or
    // its Terminal is not a table. Every query is given QueryLimitMs.
    explicit TerminalRegistry(const QString& dataDbPath);
    ~TerminalRegistry();
    TerminalRegistry(const TerminalRegistry&) = delete;
    TerminalRegistry& operator=(const TerminalRegistry&) = delete;

    // Makes Data.db (tables Terminal and ENROLLINFO) and Log.db in folder where missing, both
    // owner-only (0600); an existing file's content is never changed, but an existing Data.db
    // readable by others is narrowed to its owner (it holds the terminal passwords). False with
    // a reason on failure; created lists the files made.
    static bool createStore(const QString& folder, QString* error, QStringList* created = nullptr);

    // "select * from Terminal order by Terminal", the names in Turkish order
    QList<TerminalRecord> list() const;
    std::optional<TerminalRecord> byName(const QString& name) const;
    std::optional<TerminalRecord> byId(const QString& id) const;
    // Values are stored trimmed; TerminalNo and NetPort must be whole numbers.
    // Returns the new row's ID. Throws std::runtime_error with the database's text.
    QString insert(const TerminalRecord& row);
    // By row.id; throws when the row is no longer there.
    void update(const TerminalRecord& row);
    void remove(const QString& id);

    // The connection; its statements may sort names as a Turkish reader expects with
    // "collate " + TurkishCollation.
    QSqlDatabase database() const { return db_; }

    static constexpr int QueryLimitMs = 10000;
    static constexpr const char* TurkishCollation = "turkce";

private:
    std::unique_ptr<QCollator> collator_;
    QString connectionName_;
    QSqlDatabase db_;
    mutable QDeadlineTimer deadline_{QDeadlineTimer::Forever};
};

// Reads one row of a query on Terminal, whatever the letter case of its column names.
TerminalRecord terminalFromRecord(const class QSqlRecord& record);
