/*
 * Converts the bell table between its raw records and the rows of the bell window, and wraps the
 * terminal reads and writes in the busy/idle calls. Decoding checks every record and gives all 24
 * bells or nothing. Encoding writes into a copy and swaps it in only after every row has been
 * read. sendBells has editBellTable read the table, run encodeBellRows on it, then write it, so
 * the untouched bytes keep what the terminal held.
 */
#include "bell_schedule.h"

#include "prompt.h"
#include "terminal_session.h"
#include "text_formats.h"

namespace {

// Each record has BellRecordSize bytes, 8 in a 192-byte table, so the bell at index 2 starts at
// offset 16.
std::size_t recordOffset(int bellIndex) {
    return static_cast<std::size_t>(bellIndex) * BellRecordSize;
}

// The digit check rejects a sign or inner spaces before toInt is called, so "-1" or "+5" fails
// even though toInt could read them.
bool readNumber(const QString& text, int lowest, int highest, int& value) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!c.isDigit())
            return false;
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= lowest && value <= highest;
}

QString rowName(int bellIndex) {
    return QStringLiteral("Zil %1").arg(bellIndex + 1);
}

// A shorter answer would leave bells unread (or unwritten) without anyone noticing.
bool wholeTable(const ByteVector& table, QString* error) {
    if (table.size() >= static_cast<std::size_t>(BellTableSize))
        return true;
    *error = QStringLiteral("Terminalden gelen zil tablosu eksik: %1 bayt (%2 olmalı).")
                 .arg(table.size())
                 .arg(BellTableSize);
    return false;
}

} // namespace

// With ':' as separator, "08:30" gives hour 8 and minute 30. "8:30:15" is also accepted, but the
// seconds are discarded. "24:00", "8" and "8:30:15:00" are rejected.
bool parseBellTime(const QString& text, int& hour, int& minute) {
    const QStringList parts = text.trimmed().split(processTextFormats().timeSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int second = 0;
    return readNumber(parts[0].trimmed(), 0, 23, hour) &&
           readNumber(parts[1].trimmed(), 0, 59, minute) &&
           (parts.size() == 2 || readNumber(parts[2].trimmed(), 0, 59, second));
}

// The date 01.01.2000 only carries the time for formatting; the seconds are always 0.
QString bellTimeText(const Bell& bell) {
    const TextFormats& formats = processTextFormats();
    return formatDateTime(formats.longTimeFormat,
                          QDateTime(QDate(2000, 1, 1), QTime(bell.hour, bell.minute, 0)), formats);
}

BellRow bellRowFor(const Bell& bell) {
    BellRow row;
    row.time = bellTimeText(bell);
    // The no-day code 255, or any code above 7, maps to -1, which selects no day.
    row.dayIndex = bell.day <= BellLastDay ? bell.day : -1;
    row.duration = QString::number(bell.duration);
    return row;
}

std::optional<BellList> decodeBellTable(const ByteVector& table, QString* error) {
    if (!wholeTable(table, error))
        return std::nullopt;
    BellList bells;
    for (int n = 0; n < BellCount; ++n) {
        const std::uint8_t* record = table.data() + recordOffset(n);
        Bell& bell = bells[static_cast<std::size_t>(n)];
        bell.hour = record[0];
        bell.minute = record[1];
        bell.day = record[2];
        bell.duration = record[3];
        // The raw bytes can be as high as 255. The first bad bell stops decoding, so the result
        // never contains a partly read table.
        if (bell.hour > 23 || bell.minute > 59) {
            *error = QStringLiteral("%1: terminaldeki saat geçersiz (saat %2, dakika %3); "
                                    "zil saatleri yüklenmedi.")
                         .arg(rowName(n))
                         .arg(bell.hour)
                         .arg(bell.minute);
            return std::nullopt;
        }
    }
    return bells;
}

bool encodeBellRows(const BellRows& rows, ByteVector& table, QString* error) {
    if (!wholeTable(table, error))
        return false;
    // An error in a later row returns before the swap, so the caller's table stays exactly as it
    // was read.
    ByteVector filled = table;
    for (int n = 0; n < BellCount; ++n) {
        const BellRow& row = rows[static_cast<std::size_t>(n)];
        int hour = 0;
        int minute = 0;
        if (!parseBellTime(row.time, hour, minute)) {
            *error = QStringLiteral("%1: \"%2\" geçerli bir saat değil.").arg(rowName(n), row.time);
            return false;
        }
        bool ok = false;
        // Only the number format is checked here; the range is not.
        const int duration = row.duration.trimmed().toInt(&ok);
        if (!ok) {
            *error = QStringLiteral("%1: çalma süresi \"%2\" geçerli bir tam sayı değil.")
                         .arg(rowName(n), row.duration);
            return false;
        }
        const int base = static_cast<int>(recordOffset(n));
        PutByte(filled, base + 0, hour);
        PutByte(filled, base + 1, minute);
        // A row with no day chosen, or with a position outside 0 to 7, is stored as 255.
        PutByte(filled, base + 2,
                row.dayIndex >= 0 && row.dayIndex <= BellLastDay ? row.dayIndex : BellNoDay);
        PutByte(filled, base + 3, duration); // low 8 bits: 300 is stored as 44
    }
    table.swap(filled);
    return true;
}

std::optional<BellList> readBells(DeviceSession& session, Prompt& prompt) {
    DeviceWork work;
    if (!BeginDeviceWork(session, work, &prompt))
        return std::nullopt;
    std::optional<BellList> bells;
    QString error;
    ByteVector table;
    if (attendanceTerminal(session)->readBellTable(work, table))
        bells = decodeBellTable(table, &error);
    else
        prompt.message(QStringLiteral("Get alarm: Fail"));
    // The idle status goes out before any error is shown, and the error is set only when the bytes
    // arrived but could not be decoded.
    EndDeviceWork(session, work, &prompt);
    if (!error.isEmpty())
        prompt.error(error);
    return bells;
}

bool sendBells(DeviceSession& session, const BellRows& rows, Prompt& prompt) {
    bool sent = false;
    QString error;
    DeviceWork work;
    if (BeginDeviceWork(session, work, &prompt)) {
        // Always start from the table the terminal holds now: it carries bytes 4 to 7.
        const TableEdit edit = attendanceTerminal(session)->editBellTable(
            work, [&](ByteVector& table) { return encodeBellRows(rows, table, &error); });
        // Any result other than Written counts as a failure, including a row that encodeBellRows
        // could not read. Only a refused read gets its own message.
        if (edit == TableEdit::ReadRefused)
            prompt.message(QStringLiteral("Get alarm: Fail"));
        sent = edit == TableEdit::Written;
        EndDeviceWork(session, work, &prompt);
    }
    prompt.message(sent ? QStringLiteral("Zil saatleri yüklendi")
                        : QStringLiteral("HATA!!!! yüklenemedi...."));
    if (!error.isEmpty())
        prompt.error(error);
    return sent;
}
