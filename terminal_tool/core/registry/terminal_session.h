#pragma once
// A row of SelvanoR's terminal list and the device session opened from it: the row's columns
// become the device object here, and the busy/idle status wrap tells the user when a terminal
// refuses it.

#include "attendance_terminal.h"
#include "device_session.h"

#include <QString>

class Prompt;

// One terminal row as SelvanoR's table Terminal stores it (all columns as text).
struct TerminalRecord {
    QString id;
    QString terminalNo;
    QString name; // column Terminal
    QString tip;  // "com", "ethernet", "usb"
    QString comPort;
    QString comBaud;
    QString ip;
    QString netPort;
    QString password; // column Sifre
};

// The device object the row describes, by its Tip. Throws DeviceError(DataFormat) when
// TerminalNo or NetPort is not a whole number, or Ip could not end a record line.
IDevice deviceForRow(const TerminalRecord& row);

// Serial port path of a row: n names the n-th serial port, a path stands as it is, USB rows
// without a path use the first USB serial device.
QString serialPortFor(const TerminalRecord& row);

// Closes any earlier link of session, then connects to the row's terminal; the session keeps
// the row's name, ID and Ip. Throws what deviceForRow throws, with the earlier link closed.
bool OpenSession(DeviceSession& session, const TerminalRecord& row);

// Busy status; on refusal shows "Setting device communication status to busy: Fail." (prompt
// may be null to stay silent) and returns false: the operation must not go on.
bool BeginDeviceWork(DeviceSession& session, DeviceWork& work, Prompt* prompt);
// Idle status, whatever the operation's outcome; reports a refusal.
bool EndDeviceWork(DeviceSession& session, DeviceWork& work, Prompt* prompt);

// False for enroll number 0 (in any spelling) and an empty one: they address every user of the
// terminal, so a deletion with them empties it.
bool namesOneUser(const QString& enrollNumber);
