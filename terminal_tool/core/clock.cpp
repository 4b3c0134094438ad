/*
 * Reads and sets a terminal's clock through a device session's Clock data, whose six answer bytes
 * run year since 2000, month, day, hour, minute, second. readTerminalClock gives a checked
 * QDateTime, while setDeviceClock and readDeviceClock tell the outcome through a Prompt and return
 * it.
 */
#include "clock.h"

#include "prompt.h"
#include "protocol_codes.h"
#include "terminal_session.h"

namespace {
constexpr int kClockByteCount = 6;
} // namespace

// The year is 2000 plus the first byte, e.g. 24 gives 2024; fields are not zero-padded. Fewer than
// six bytes give an empty string, which readDeviceClock takes as a failure.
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

// Returns what SetDeviceData returns; the two-byte buffers are fresh ones from NewByteVector.
bool setTerminalClock(DeviceSession& session) {
    ByteVector extraProperty = NewByteVector(2);
    const ByteVector extraData = NewByteVector(2);
    return session.connection().SetDeviceData(device_data::Clock, extraProperty, session.device(),
                                              extraData);
}

std::optional<QDateTime> readTerminalClock(DeviceSession& session) {
    ByteVector extraProperty = NewByteVector(2);
    ByteVector extraData = NewByteVector(2);
    // A failed request, a short answer or an impossible date (for example month 13) gives nothing,
    // so callers never get a wrong clock.
    if (!session.connection().GetDeviceData(device_data::Clock, extraProperty, session.device(),
                                            extraData) ||
        extraData.size() < kClockByteCount)
        return std::nullopt;
    const QDateTime time(QDate(2000 + extraData[0], extraData[1], extraData[2]),
                         QTime(extraData[3], extraData[4], extraData[5]));
    if (!time.isValid())
        return std::nullopt;
    return time;
}

bool setDeviceClock(DeviceSession& session, Prompt& prompt) {
    const bool ok = setTerminalClock(session);
    prompt.message(ok ? QStringLiteral("cihaz tarih saati ayarlandı..")
                      : QStringLiteral("HATA...tarih saat ayarlanamadı.."));
    return ok;
}

// Unlike readTerminalClock, this does not check that the fields make a valid date; it prints them
// as they came.
bool readDeviceClock(DeviceSession& session, Prompt& prompt) {
    ByteVector extraProperty = NewByteVector(2);
    ByteVector extraData = NewByteVector(2);
    const bool ok = session.connection().GetDeviceData(device_data::Clock, extraProperty,
                                                       session.device(), extraData);
    // A short answer cannot be shown as a date: report it as the failure it is.
    const QString text = ok ? clockText(extraData) : QString();
    if (text.isEmpty()) {
        prompt.message(QStringLiteral("Get the device time: Fail"));
        return false;
    }
    prompt.message(text);
    return true;
}
