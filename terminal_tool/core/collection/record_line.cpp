/*
 * Builds attendance record lines as raw UTF-8 bytes. The formatter converts its address suffix and
 * separators once. appendLine grows the output buffer once, writes each field with put helpers
 * that each return the pointer past their output, then trims the buffer to what was written.
 * Calendar fields come from integer arithmetic on seconds since 2000, and line() reuses appendLine
 * for a stored record.
 */
#include "record_line.h"

#include "byte_vector.h"
#include "sdk.h"

#include <cstring>

// Starts from the process-wide formats, so fields not set here keep their current values.
TextFormats recordTextFormats() {
    TextFormats formats = processTextFormats();
    formats.thousandSeparator = QChar();
    formats.decimalSeparator = QLatin1Char('.');
    formats.dateSeparator = QLatin1Char('.');
    formats.timeSeparator = QLatin1Char(':');
    formats.shortTimeFormat = QStringLiteral("HH:nn");
    formats.longTimeFormat = QStringLiteral("HH:nn:ss");
    formats.shortDateFormat = QStringLiteral("dd") + formats.dateSeparator + QStringLiteral("mm") +
                              formats.dateSeparator + QStringLiteral("yyyy");
    return formats;
}

void applyRecordTextFormats() {
    processTextFormats() = recordTextFormats();
}

namespace {

// 2000-01-01 counted in days from 1970-01-01, where the civil-date arithmetic starts.
constexpr std::int64_t DaysTo2000 = 10957;

struct CivilTime {
    std::int64_t year;
    int month, day, hour, minute, second;
};

// Calendar fields of wall-clock seconds since 2000 (proleptic Gregorian calendar), by integer
// arithmetic: building a date object per record cost more than writing the whole line.
CivilTime civilTime(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    // Division truncates toward zero, so a negative remainder moves into the previous day: seconds
    // -1 becomes day -1 at 86399, that is 1999-12-31 23:59:59.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // Days to year, month and day through 400-year eras starting on 1 March.
    const std::int64_t z = days + DaysTo2000 + 719468;
    // Subtracting 146096 first makes the division round down for negative values of z.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month =
        static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February belong to the next calendar year. For seconds 0: z 730425, era 4,
    // dayOfEra 146037, yearOfEra 399, dayOfYear 306, monthFromMarch 10, so day 1, month 1, year
    // 399 + 1600 + 1 = 2000.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    const int s = static_cast<int>(secondOfDay);
    return {year, month, day, s / 3600, s / 60 % 60, s % 60};
}

// Writes exactly two digits, so value must be 0 to 99.
char* putTwo(char* p, int value) {
    p[0] = static_cast<char>('0' + value / 10);
    p[1] = static_cast<char>('0' + value % 10);
    return p + 2;
}

// PadLeftZeros(QString::number(value), width) as bytes: zeros in front of the whole text,
// sign included, and never shortened.
char* putNumber(char* p, std::uint64_t magnitude, bool negative, int width) {
    // Digits are gathered least significant first and copied out reversed; for 7, negative, width
    // 3 the result is "0-7".
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    for (int zeros = width - n - (negative ? 1 : 0); zeros > 0; --zeros)
        *p++ = '0';
    if (negative)
        *p++ = '-';
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

// Negating as unsigned also gives the magnitude of the smallest int64 value.
char* putNumber(char* p, std::int64_t value, int width) {
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return putNumber(p, magnitude, negative, width);
}

char* putBytes(char* p, const QByteArray& bytes) {
    std::memcpy(p, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return p + bytes.size();
}

} // namespace

// Converted to UTF-8 once here, so appendLine only copies bytes.
RecordLineFormatter::RecordLineFormatter(Format format, const QString& ip, int blanksBeforeIp,
                                         const TextFormats& formats)
    : format_(format), ipSuffix_((QString(blanksBeforeIp, QLatin1Char(' ')) + ip).toUtf8()),
      dateSeparator_(QString(formats.dateSeparator).toUtf8()),
      timeSeparator_(QString(formats.timeSeparator).toUtf8()) {}

void RecordLineFormatter::appendLine(QByteArray& out, const wire::RecordView& record) const {
    // A number enroll is at most 20 digits; a text one (rare) is padded as text.
    QByteArray enrollText;
    // Numeric and text enrollment numbers alike are padded to this width.
    const int enrollWidth = format_ == Format::Dorvak ? 10 : 5;
    if (!record.numericEnroll)
        enrollText = PadLeftZeros(record.enrollNumber(), enrollWidth).toUtf8();
    const qsizetype at = out.size();
    const qsizetype most = 96 + enrollText.size() + ipSuffix_.size() +
                           3 * (dateSeparator_.size() + timeSeparator_.size());
    // One resize before writing lets the fields go straight through a raw pointer; the final
    // resize trims the unused rest.
    out.resize(at + most);
    char* const begin = out.data() + at;
    char* p = begin;
    // Each lambda returns the advanced pointer for the caller to store back in p.
    auto putEnroll = [&] {
        return record.numericEnroll ? putNumber(p, record.enrollValue, false, enrollWidth)
                                    : putBytes(p, enrollText);
    };
    const CivilTime t = civilTime(record.seconds);
    auto putYear = [&] { return putNumber(p, t.year, 4); };
    auto putClock = [&] {
        p = putTwo(p, t.hour);
        p = putBytes(p, timeSeparator_);
        p = putTwo(p, t.minute);
        p = putBytes(p, timeSeparator_);
        return putTwo(p, t.second);
    };
    // Terminal 1, numeric enroll 1234, state 1, seconds 0 and "."/":" separators give
    // "001,0000001234,1,2000-01-01 00:00:00" here, and "01234 01.01.2000 00:00:00 01 01" plus the
    // address suffix in the normal branch.
    if (format_ == Format::Dorvak) {
        p = putNumber(p, record.terminalNumber, 3);
        *p++ = ',';
        p = putEnroll();
        *p++ = ',';
        p = putNumber(p, record.stateCode, 0);
        *p++ = ',';
        p = putYear();
        *p++ = '-';
        p = putTwo(p, t.month);
        *p++ = '-';
        p = putTwo(p, t.day);
        *p++ = ' ';
        p = putClock();
    } else {
        p = putEnroll();
        *p++ = ' ';
        p = putTwo(p, t.day);
        p = putBytes(p, dateSeparator_);
        p = putTwo(p, t.month);
        p = putBytes(p, dateSeparator_);
        p = putYear();
        *p++ = ' ';
        p = putClock();
        *p++ = ' ';
        p = putNumber(p, record.terminalNumber, 2);
        *p++ = ' ';
        p = putNumber(p, record.stateCode, 2);
        p = putBytes(p, ipSuffix_);
    }
    *p++ = '\r';
    *p++ = '\n';
    out.resize(at + (p - begin));
}

QString RecordLineFormatter::line(const IRecordExt& record) const {
    // The view points into enroll, which must outlive the appendLine call.
    const QByteArray enroll = record.EnrollNumber.toUtf8();
    wire::RecordView view;
    view.seconds = wire::wallSeconds(record.RecordTime);
    view.terminalNumber = record.TerminalNumber;
    view.stateCode = record.StateCode;
    view.numericEnroll = false;
    view.enrollText = reinterpret_cast<const std::uint8_t*>(enroll.constData());
    view.enrollTextSize = static_cast<std::size_t>(enroll.size());
    QByteArray out;
    appendLine(out, view);
    // Drops the CR LF that appendLine always ends with.
    out.chop(2);
    return QString::fromUtf8(out);
}
