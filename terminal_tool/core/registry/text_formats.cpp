/*
 * Keeps the one TextFormats of the process and turns a date-time pattern into a list of parts
 * once, so appendTo only walks that list for each record it renders. The constructor scans the
 * lower-cased pattern from left to right: first the four-letter year, then the two-letter tokens,
 * and otherwise one literal character. "/" and ":" are replaced by the formats' separators while
 * parsing, so a later change to the formats does not reach a pattern already built.
 */
#include "text_formats.h"

#include <QDateTime>

TextFormats& processTextFormats() {
    // Built on the first call and kept for the rest of the program, so every caller shares the
    // same fields.
    static TextFormats formats;
    return formats;
}

DateTimePattern::DateTimePattern(const QString& pattern, const TextFormats& formats) {
    const QString lower = pattern.toLower();
    for (qsizetype i = 0; i < lower.size();) {
        // yyyy is tried before the two-letter tokens. With dateSeparator '.', "dd/mm/yyyy" becomes
        // Day '.' Month '.' Year, which renders as "05.03.2024". "mm" always means the month;
        // minutes are written "nn".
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
        // The literal is read from the original pattern, not the lower-cased copy, so a letter
        // that is no token keeps its case.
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
    // Writes exactly two digits. The year is written as two pairs, so 2024 gives "20" and "24"; a
    // value of 100 or more keeps only its last two digits.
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
            two(date.year() / 100);
            two(date.year() % 100);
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
