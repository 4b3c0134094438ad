#pragma once
// The figures "selvanor status --metrics" and "selvanor collect --metrics" write for monitoring
// (metrics_file.h; the names are listed in docs/collection.md, "Monitoring"). Every terminal's
// samples carry the labels id (its row ID) and terminal (its name).

#include "terminal_report.h"
#include "terminal_status.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>

// selvanor_status_*: when the check ran, and per terminal whether it answered, its state, who it
// is, its contents and capacities, its clock's difference, the records waiting on it, its last
// collection and the failed ones since.
QByteArray statusMetrics(const QList<TerminalStatus>& statuses, const QDateTime& checked);

// What one "selvanor collect" run did.
struct CollectRunFigures {
    QDateTime started;
    QDateTime ended;
    int exitStatus = 0;
    QList<TerminalReport> reports; // the terminals the run reached, in its order
};

// selvanor_collect_*: when the run ended, how long it took and its exit status; per terminal of
// the run whether its turn succeeded, the records read and the lines appended; per terminal of
// the list, from Log.db, its last collection that did not fail and the failed ones since.
QByteArray collectMetrics(const CollectRunFigures& run, const QList<TerminalRecord>& rows,
                          const QHash<QString, TerminalBooks>& books);
