/*
 * Turns attendance records into text lines for the record files. applyRecordTextFormats sets the
 * separators and formats in the shared TextFormats. DateTimePattern reads a pattern once into
 * parts, copying the separators it needs at that moment, and appendTo then writes each timestamp
 * from those parts. RecordLineFormatter chooses the Dorvak comma layout or the space layout with
 * an address suffix, and line() formats one record. A pattern built before the formats change
 * keeps the old separators.
 */
#include "record_line.h"

#include "byte_vector.h"
#include "sdk.h"

void applyRecordTextFormats() {
    TextFormats& formats = processTextFormats();
    formats.thousandSeparator = QChar();
    formats.decimalSeparator = QLatin1Char('.');
    formats.dateSeparator = QLatin1Char('.');
    formats.timeSeparator = QLatin1Char(':');
    formats.shortTimeFormat = QStringLiteral("HH:nn");
    formats.longTimeFormat = QStringLiteral("HH:nn:ss");
    // This is built from dateSeparator, which is set above it, so the result is "dd.mm.yyyy".
    formats.shortDateFormat = QStringLiteral("dd") + formats.dateSeparator + QStringLiteral("mm") +
                              formats.dateSeparator + QStringLiteral("yyyy");
}

// Matching uses a lowered copy, so case does not matter; "yyyy" is tried before the two-letter
// tokens. Any other character is kept as a literal from the original pattern, except that '/' and
// ':' become the formats' date and time separators. A lone "y" or "yy" stays literal.
DateTimePattern::DateTimePattern(const QString& pattern, const TextFormats& formats) {
    const QString lower = pattern.toLower();
    for (qsizetype i = 0; i < lower.size();) {
        if (QStringView(lower).mid(i, 4) == QLatin1String("yyyy")) {
            parts_.push_back({Field::Year, QChar()});
            i += 4;
            continue;
        }
        const QStringView token = QStringView(lower).mid(i, 2);
        Field field = Field::Literal;
        if (token == QLatin1String("dd"))
            field = Field::Day;
        else if (token == QLatin1String("mm"))
            field = Field::Month;
        else if (token == QLatin1String("hh"))
            field = Field::Hour;
        else if (token == QLatin1String("nn"))
            field = Field::Minute;
        else if (token == QLatin1String("ss"))
            field = Field::Second;
        if (field != Field::Literal) {
            parts_.push_back({field, QChar()});
            i += 2;
            continue;
        }
        const QChar c = pattern.at(i);
        parts_.push_back({Field::Literal, c == QLatin1Char('/')   ? formats.dateSeparator
                                          : c == QLatin1Char(':') ? formats.timeSeparator
                                                                  : c});
        ++i;
    }
}

void DateTimePattern::appendTo(QString& out, const QDateTime& time) const {
    const QDate date = time.date();
    const QTime clock = time.time();
    // Writes only the last two decimal digits of the value, so 9 becomes "09".
    auto two = [&out](int value) {
        out += QLatin1Char(static_cast<char>('0' + value / 10 % 10));
        out += QLatin1Char(static_cast<char>('0' + value % 10));
    };
    for (const Part& part : parts_) {
        switch (part.field) {
        case Field::Literal:
            out += part.literal;
            break;
        case Field::Year:
            // A year outside 0..9999 (a terminal's clock far off) is written whole, never cut.
            if (date.year() >= 0 && date.year() <= 9999) {
                two(date.year() / 100);
                two(date.year() % 100);
            } else {
                out += QString::number(date.year());
            }
            break;
        case Field::Month:
            two(date.month());
            break;
        case Field::Day:
            two(date.day());
            break;
        case Field::Hour:
            two(clock.hour());
            break;
        case Field::Minute:
            two(clock.minute());
            break;
        case Field::Second:
            two(clock.second());
            break;
        }
    }
}

RecordLineFormatter::RecordLineFormatter(Format format, const QString& ip, int blanksBeforeIp,
                                         const TextFormats& formats)
    : format_(format), ipSuffix_(QString(blanksBeforeIp, QLatin1Char(' ')) + ip),
      time_(format == Format::Dorvak ? QStringLiteral("yyyy-mm-dd hh:nn:ss")
                                     : QStringLiteral("dd/mm/yyyy hh:nn:ss"),
            formats) {}

QString RecordLineFormatter::line(const IRecordExt& record) const {
    const QString terminal = QString::number(record.TerminalNumber);
    const QString state = QString::number(record.StateCode);
    QString out;
    out.reserve(64);
    if (format_ == Format::Dorvak) {
        // The fields are the terminal (PadLeftZeros width 3), the enroll number (width 10) and the
        // bare state, then the time. For 5 March 2024 at 9:07 the time is "2024-03-05 09:07:00":
        // its '-' is a literal and its ':' comes from the time separator.
        out += PadLeftZeros(terminal, 3) + QLatin1Char(',') +
               PadLeftZeros(record.EnrollNumber, 10) + QLatin1Char(',') + state + QLatin1Char(',');
        time_.appendTo(out, record.RecordTime);
        return out;
    }
    // The enroll number (width 5), a space, the time as "05.03.2024 09:07:00" under the applied
    // formats, then the terminal (width 2), the state (width 2) and the address suffix.
    out += PadLeftZeros(record.EnrollNumber, 5) + QLatin1Char(' ');
    time_.appendTo(out, record.RecordTime);
    out += QLatin1Char(' ') + PadLeftZeros(terminal, 2) + QLatin1Char(' ') +
           PadLeftZeros(state, 2) + ipSuffix_;
    return out;
}
