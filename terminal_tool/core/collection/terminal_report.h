#pragma once
// What one terminal's turn of a download or collection came to: its row of the run log, and the
// line an unattended run prints about it, with the cause of a failure in Turkish.

#include "run_log.h"

#include <QDateTime>
#include <QString>
#include <exception>
#include <optional>

class DeviceSession;
struct TerminalRecord;

struct TerminalReport {
    RunLogRow log;
    QString address;                // IP address and port, or the serial port
    std::optional<QDateTime> clock; // the terminal's clock as read before the records
    QString clockProblem;           // why it is not known, when it is not
    QDateTime computerClock;        // this computer's at that moment
    bool clockSet = false;          // set to the computer's after the download
    QString logError;               // why the run log could not take this row

    // Starts a turn on row (or the session's terminal): its name, ID and address, the time.
    static TerminalReport start(const TerminalRecord& row);
    static TerminalReport start(DeviceSession& session);
    // The terminal's clock minus the computer's, in seconds.
    std::optional<qint64> clockAhead() const;
    // Ends the turn with its result and cause.
    void finish(const QString& result, const QString& cause = {});

    // "Merkez 192.168.0.10:5005: 120 kayıt okundu, 120 satır eklendi, 2.4 sn, saat farkı +35
    // sn" or "Merkez 192.168.0.10:5005: başarısız, 5.0 sn: <cause>", with the run log's note at
    // the end. Text from outside (the name, a cause quoting a terminal) is escaped: the line
    // goes to a console.
    QString line() const;
};

// Why a link could not be made, from the session's last attempt: refused, timed out, wrong
// password, a serial port that cannot be opened (with the system's reason and, when permission
// was denied, the dialout group).
QString openFailureCause(DeviceSession& session);
// The cause of an error that ended a terminal's turn.
QString failureCause(const std::exception& error);
QString failureCause(const std::exception_ptr& error);
