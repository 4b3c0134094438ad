/*
 * Checks records and users before they are written or kept, and builds the line for a rejected
 * record. Each check returns an empty string when nothing is wrong, or else a Turkish reason for
 * the first fault found. recordFault holds enroll numbers to the terminal's digit rule, while
 * userFault accepts any single field. faultyRecordLine puts the reason and the record's fields
 * into one line, and appendFaultyRecordLines adds such lines to hatali_kayit.txt in the backup
 * folder.
 */
#include "record_check.h"

#include "record_files.h"
#include "sdk.h"
#include "text_escape.h"

// Only ASCII '0' to '9' count, compared as code units, and the length must be 1 to
// MaxEnrollNumberDigits. So "0042" passes, while "42a" and "" fail.
bool isTerminalEnrollNumber(QStringView number) {
    if (number.isEmpty() || number.size() > MaxEnrollNumberDigits)
        return false;
    for (const QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString recordFault(const IRecordExt& record) {
    // Emptiness is tested first so an empty number gets its own message rather than the digit
    // rule's.
    if (record.EnrollNumber.isEmpty())
        return QStringLiteral("sicil numarası boş");
    if (!isTerminalEnrollNumber(record.EnrollNumber))
        return QStringLiteral("sicil numarası en çok %1 rakamdan oluşmalı")
            .arg(MaxEnrollNumberDigits);
    if (record.TerminalNumber < 0)
        return QStringLiteral("makine numarası eksi");
    if (record.StateCode < 0)
        return QStringLiteral("durum kodu eksi");
    if (!record.RecordTime.isValid())
        return QStringLiteral("kayıt zamanı geçersiz");
    return QString();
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
    // Only the first enroll entry is checked. With 3 finger slots set, the data must hold at least
    // 3 × FingerprintTemplateSize bytes; extra bytes are accepted.
    const IEnrollExt& enroll = user.Enrolls.front();
    std::size_t fingers = 0;
    for (int slot = 0; slot < FingerSlotCount; ++slot) {
        if (TDeviceTools::HasEnrollKind(enroll.EnrollKinds, slot))
            ++fingers;
    }
    if (enroll.FingerprintData.size() < fingers * FingerprintTemplateSize)
        return QStringLiteral("parmak izi verisi eksik");
    return QString();
}

QString faultyRecordLine(const QString& terminal, const QString& reason, const IRecordExt& record) {
    const QDate date = record.RecordTime.date();
    const QTime time = record.RecordTime.time();
    // The year in full: a terminal's clock may be far off, and a cut year would mislead.
    const QString when = QStringLiteral("%1.%2.%3 %4")
                             .arg(date.day(), 2, 10, QLatin1Char('0'))
                             .arg(date.month(), 2, 10, QLatin1Char('0'))
                             .arg(date.year(), 4, 10, QLatin1Char('0'))
                             .arg(time.toString(QStringLiteral("HH:mm:ss")));
    // The terminal name and enroll number are escaped so a control character in them cannot end or
    // forge a line. The date reads as dd.MM.yyyy, and a year of 24 prints as "0024".
    return QStringLiteral("%1: %2: \"%3\" %4 %5 %6")
        .arg(escapeControlCharacters(terminal, false, true), reason,
             escapeControlCharacters(record.EnrollNumber, false, true), when)
        .arg(record.TerminalNumber)
        .arg(record.StateCode);
}

QStringList appendFaultyRecordLines(const QString& folder, const QStringList& lines) {
    return appendBackupFolderLines(folder, QStringLiteral("hatali_kayit.txt"), lines);
}
