#pragma once
// The process-wide text formats for dates, times and numbers, and date-time patterns written
// with them. Start-up sets the date formats; the download and the conversion set the rest when
// they run, and the values stay in force afterwards. Patterns use "/" for the date separator
// and ":" for the time separator.

#include <QDateTime>
#include <QString>
#include <vector>

struct TextFormats {
    QString shortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString longDateFormat = QStringLiteral("dddd, dd mmmm yyyy");
    QString shortTimeFormat = QStringLiteral("hh:nn");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
    QChar dateSeparator = QLatin1Char('.');
    QChar timeSeparator = QLatin1Char(':');
    QChar decimalSeparator = QLatin1Char('.');
    QChar thousandSeparator; // null: none
};

// The one instance of the program. Set from the window thread before work starts.
TextFormats& processTextFormats();

// A date-time pattern with the tokens yyyy, mm, dd, hh, nn, ss (any letter case); "/" stands
// for the date separator and ":" for the time separator of the formats given; every other
// character is copied as it is. Parsed once, rendered for many records.
class DateTimePattern {
public:
    DateTimePattern(const QString& pattern, const TextFormats& formats);
    void appendTo(QString& out, const QDateTime& time) const;

private:
    enum class Field { Literal, Year, Month, Day, Hour, Minute, Second };
    struct Part {
        Field field;
        QChar literal;
    };
    std::vector<Part> parts_;
};

inline QString formatDateTime(const QString& pattern, const QDateTime& time,
                              const TextFormats& formats) {
    QString out;
    DateTimePattern(pattern, formats).appendTo(out, time);
    return out;
}
