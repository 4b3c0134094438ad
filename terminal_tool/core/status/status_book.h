#pragma once
// What Log.db holds for the status of the terminals: the facts of each row's last check (table
// TerminalStatus), and what the collections left there (the run log, the delivered positions,
// the punches per day), read without the record files.

#include "terminal_status.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class LogDatabase;

// One day of a terminal's punches, as the collections delivered them.
struct PunchDay {
    QDate day;
    int punches = 0;
    // A working day (Monday to Friday) without a punch, between the terminal's first delivered
    // punch and its last collection: the terminal may have stopped recording.
    bool missing = false;
};

class StatusBook {
public:
    // Makes the table of the last checks where it is missing, and an index of the run log by
    // row where Log.db takes it (a year of hourly runs is read in milliseconds then).
    explicit StatusBook(LogDatabase& log);

    // Each row's facts replace those of its last check, in one transaction.
    void keep(const QList<TerminalFacts>& facts);
    // The facts of each row's last check, by row ID.
    QHash<QString, TerminalFacts> lastFacts();

    // What Log.db tells of each row, by row ID; facts: the rows' last checks, whose serial
    // numbers name their terminals (a row not reached now is known by the terminal it reached
    // last).
    QHash<QString, TerminalBooks> books(const QList<TerminalRecord>& rows,
                                        const QHash<QString, TerminalFacts>& facts);

    // The punches of the terminal kept under identity on each of the days days up to last;
    // lastCollection: when the row's last collection ran.
    QList<PunchDay> punchDays(const QString& identity, const QDate& last, int days,
                              const QDateTime& lastCollection);

private:
    LogDatabase& log_;
};

// The status of each row: the facts of its last check (a row never checked: not reachable,
// "Terminal denetlenmedi") with what Log.db tells now.
QList<TerminalStatus> statusesOf(const QList<TerminalRecord>& rows,
                                 const QHash<QString, TerminalFacts>& facts,
                                 const QHash<QString, TerminalBooks>& books, const QDateTime& now);

// The statuses of rows from what Log.db of folder keeps: their last checks and the collections.
QList<TerminalStatus> keptStatuses(const QString& folder, const QList<TerminalRecord>& rows,
                                   const QDateTime& now = QDateTime::currentDateTime());

// Checks rows with check, keeps the facts in Log.db of folder and gives each row's status, in
// list order, to shown as soon as it is known. A Log.db that cannot be read or written does not
// stop the check: the statuses then lack what it would tell, and bookError says why.
QList<TerminalStatus> checkAndKeep(const QString& folder, const QList<TerminalRecord>& rows,
                                   StatusCheck& check,
                                   const std::function<void(const TerminalStatus&)>& shown,
                                   QString& bookError);
