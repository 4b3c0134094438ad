/*
 * Reads and sets the terminal's clock. readClock sorts each failure into a ClockReading, with
 * settable telling whether setting the clock is still worth offering. The two Device functions
 * report their result to the user through Prompt.
 */
#include "clock.h"

#include "prompt.h"
#include "terminal_session.h"
#include "wire_codec.h"

namespace {
constexpr int kClockByteCount = 6;
} // namespace

// The six bytes are year since 2000, month, day, hour, minute and second, without zero padding.
// For example, {24,3,5,9,7,0} gives "2024-3-5 9:7:0". Fewer than six bytes give an empty text.
QString clockText(const ByteVector& clockBytes) {
    if (clockBytes.size() < kClockByteCount)
        return QString();
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(2000 + clockBytes[0])
        .arg(clockBytes[1])
        .arg(clockBytes[2])
        .arg(clockBytes[3])
        .arg(clockBytes[4])
        .arg(clockBytes[5]);
}

bool setTerminalClock(DeviceSession& session) {
    return attendanceTerminal(session)->setClock();
}

ClockReading readClock(DeviceSession& session) {
    ByteVector clockBytes;
    ClockReading reading;
    try {
        if (!attendanceTerminal(session)->readClock(clockBytes)) {
            reading.problem = QStringLiteral("terminal saatini vermedi");
            return reading;
        }
    } catch (const DeviceError& e) {
        // An answer of the wrong size leaves the link as it was; a link that broke does not.
        if (!session.isOpen())
            throw;
        reading.problem = QStringLiteral("saat cevabı bozuk (%1)").arg(e.text());
        reading.settable = true;
        return reading;
    }
    QDateTime time;
    // Bytes that arrived but do not form a valid time still leave the link usable, so setting the
    // clock is offered.
    if (!wire::clockFromBytes(clockBytes, time)) {
        reading.problem =
            QStringLiteral("terminalin saati geçersiz (%1)").arg(clockText(clockBytes));
        reading.settable = true;
        return reading;
    }
    reading.time = time;
    return reading;
}

bool setDeviceClock(DeviceSession& session, Prompt& prompt) {
    const bool ok = setTerminalClock(session);
    prompt.message(ok ? QStringLiteral("cihaz tarih saati ayarlandı..")
                      : QStringLiteral("HATA...tarih saat ayarlanamadı.."));
    return ok;
}

bool readDeviceClock(DeviceSession& session, Prompt& prompt) {
    ByteVector clockBytes;
    // No date check is made here, and a DeviceError is not caught, so it reaches the caller.
    const bool ok = attendanceTerminal(session)->readClock(clockBytes);
    // A short answer cannot be shown as a date: report it as the failure it is.
    const QString text = ok ? clockText(clockBytes) : QString();
    if (text.isEmpty()) {
        prompt.message(QStringLiteral("Get the device time: Fail"));
        return false;
    }
    prompt.message(text);
    return true;
}
