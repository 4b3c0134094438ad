/*
 * Checks records and users from a terminal before they become lines, returning a Turkish reason,
 * or an empty string when the value can be written. It also builds the escaped texts that name a
 * refused record. recordFault accepts an enrollment number held as a number up to 18 digits, or as
 * text of 1 to 18 ASCII digits, and then requires non-negative terminal and state numbers.
 * userFault checks the number, the name and the first enrollment's fingerprint data.
 */
#include "record_check.h"

#include "sdk.h"
#include "text_escape.h"
#include "wire_codec.h"

#include <algorithm>

namespace {

// The largest number of MaxEnrollNumberDigits digits.
constexpr std::uint64_t MaxEnrollNumber = 999'999'999'999'999'999ULL;

QString tooLong() {
    return QStringLiteral("sicil numarası en çok %1 rakamdan oluşmalı").arg(MaxEnrollNumberDigits);
}

} // namespace

QString recordFault(const wire::RecordView& record) {
    // A numeric enrollment of eighteen nines passes, while one with 19 digits is refused as too
    // long.
    if (record.numericEnroll) {
        if (record.enrollValue > MaxEnrollNumber)
            return tooLong();
    } else if (record.enrollTextSize == 0) {
        return QStringLiteral("sicil numarası boş");
    } else if (record.enrollTextSize > std::size_t(MaxEnrollNumberDigits) ||
               !std::all_of(record.enrollText, record.enrollText + record.enrollTextSize,
                            [](std::uint8_t c) { return c >= '0' && c <= '9'; })) {
        return tooLong();
    }
    if (record.terminalNumber < 0)
        return QStringLiteral("makine numarası eksi");
    if (record.stateCode < 0)
        return QStringLiteral("durum kodu eksi");
    return QString();
}

QString faultText(const QString& reason, const wire::RecordView& record) {
    return reason + QStringLiteral(": \"") +
           escapeControlCharacters(record.enrollNumber(), false, true) + QLatin1Char('"');
}

QString userFault(const IUserExt& user) {
    // Terminals keep numbers in text form too ("0042"); only what breaks a line is refused.
    if (user.EnrollNumber.isEmpty())
        return QStringLiteral("sicil numarası boş");
    if (!isOneField(user.EnrollNumber))
        return QStringLiteral("sicil numarası boşluk ya da denetim karakteri içeriyor");
    if (hasControlCharacters(user.UserName))
        return QStringLiteral("adı denetim karakteri içeriyor");
    if (user.Enrolls.empty())
        return QStringLiteral("kayıt bilgisi yok");
    const IEnrollExt& enroll = user.Enrolls.front();
    std::size_t fingers = 0;
    // Counts the finger slots marked in the first enrollment. With 3 marked, at least 3 templates'
    // worth of bytes is needed; more data is not refused.
    for (int slot = 0; slot < FingerSlotCount; ++slot) {
        if (TDeviceTools::HasEnrollKind(enroll.EnrollKinds, slot))
            ++fingers;
    }
    if (enroll.FingerprintData.size() < fingers * FingerprintTemplateSize)
        return QStringLiteral("parmak izi verisi eksik");
    return QString();
}

QString faultyRecordLine(const QString& terminal, const QString& reason,
                         const wire::RecordView& record) {
    // The year in full: a terminal's clock may be far off, and a cut year would mislead.
    const QDateTime time = wire::fromWallSeconds(record.seconds);
    const QDate date = time.date();
    // Every field is zero-padded, and the year always has four digits, so year 987 prints as 0987.
    const QString when = QStringLiteral("%1.%2.%3 %4")
                             .arg(date.day(), 2, 10, QLatin1Char('0'))
                             .arg(date.month(), 2, 10, QLatin1Char('0'))
                             .arg(date.year(), 4, 10, QLatin1Char('0'))
                             .arg(time.time().toString(QStringLiteral("HH:mm:ss")));
    // The terminal number and state code follow the time as plain integers.
    return QStringLiteral("%1: %2 %3 %4 %5")
        .arg(escapeControlCharacters(terminal, false, true), faultText(reason, record), when)
        .arg(record.terminalNumber)
        .arg(record.stateCode);
}
