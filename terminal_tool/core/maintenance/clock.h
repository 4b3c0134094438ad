#pragma once
// Setting and reading the terminal's clock. Neither command marks the terminal busy: both are
// single short calls.

#include "byte_vector.h"

#include <QDateTime>
#include <QString>
#include <optional>

class DeviceSession;
class Prompt;

// The clock answer (year - 2000, month, day, hour, minute, second) as "2024-3-5 9:7:0": plain
// decimal numbers without leading zeros. Empty when the answer holds fewer than six bytes.
QString clockText(const ByteVector& clockBytes);

// The terminal takes the computer's current date and time (the link supplies it).
// Shows "cihaz tarih saati ayarlandı.." or "HATA...tarih saat ayarlanamadı..".
bool setDeviceClock(DeviceSession& session, Prompt& prompt);

// Shows the terminal's date and time, or "Get the device time: Fail".
bool readDeviceClock(DeviceSession& session, Prompt& prompt);

// The terminal's clock as a download reads it before the records.
struct ClockReading {
    std::optional<QDateTime> time; // wall-clock time
    QString problem;               // why it is not known, in Turkish
    // The answer was no time at all (malformed, or a date that does not exist): setting the
    // clock mends it.
    bool settable = false;
};
// Refused, malformed or absurd answers give a reading without a time; an error of the link
// itself (broken, timed out) is thrown.
ClockReading readClock(DeviceSession& session);
// The terminal takes the computer's current date and time, without a message.
bool setTerminalClock(DeviceSession& session);
