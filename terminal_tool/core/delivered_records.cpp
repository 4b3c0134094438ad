#include "delivered_records.h"

#include "log_database.h"
#include "wire_codec.h"

#include <algorithm>

namespace {

// A clock set back by less than this (a drift correction) only widens the read by a day at
// most; a larger step back makes the next read take everything.
constexpr qint64 ClockStepBackSecs = 10 * 60;
constexpr std::int64_t SecondsPerDay = 86400;

const QString DayFormat = QStringLiteral("yyyy-MM-dd");
const QString ClockFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

QByteArray recordKey(const wire::RecordView& record) {
    QByteArray key = QByteArray::number(static_cast<qint64>(record.seconds));
    key += '\t';
    key += QByteArray::number(record.terminalNumber);
    key += '\t';
    key += QByteArray::number(record.stateCode);
    key += '\t';
    if (record.numericEnroll)
        key += QByteArray::number(static_cast<qulonglong>(record.enrollValue));
    else
        key.append(reinterpret_cast<const char*>(record.enrollText),
                   static_cast<qsizetype>(record.enrollTextSize));
    return key;
}

// Wall-clock seconds count from 01.01.2000 00:00.
QDate recordDay(const wire::RecordView& record) {
    const std::int64_t days = record.seconds >= 0
                                  ? record.seconds / SecondsPerDay
                                  : -((-record.seconds + SecondsPerDay - 1) / SecondsPerDay);
    return QDate(2000, 1, 1).addDays(days);
}

} // namespace

QDate DeliveredMark::readFrom(const std::optional<QDateTime>& clockNow) const {
    if (!lastDay.isValid())
        return {};
    QDate from = lastDay;
    if (terminalClock.isValid()) {
        const QDateTime earliest = terminalClock.addSecs(-ClockStepBackSecs);
        if (clockNow && wire::wallSeconds(*clockNow) < wire::wallSeconds(earliest))
            return {};
        from = std::min(from, earliest.date());
    }
    if (clockNow)
        from = std::min(from, clockNow->date());
    return from;
}

bool DeliveredSet::take(const wire::RecordView& record) {
    if (counts_.isEmpty())
        return false;
    const auto it = counts_.find(recordKey(record));
    if (it == counts_.end() || it.value() == 0)
        return false;
    --it.value();
    return true;
}

void NewlyDelivered::add(const wire::RecordView& record) {
    QByteArray& keys = byDay_[recordDay(record)];
    keys += recordKey(record);
    keys += '\n';
}

DeliveredRecords::DeliveredRecords(LogDatabase& log) : log_(log) {}

QHash<QString, DeliveredMark> DeliveredRecords::marks() {
    QHash<QString, DeliveredMark> marks;
    QSqlQuery query =
        log_.run(QStringLiteral("SELECT TerminalID, LastDay, TerminalClock FROM DeliveredMark"));
    while (query.next()) {
        DeliveredMark& mark = marks[query.value(0).toString()];
        mark.lastDay = QDate::fromString(query.value(1).toString(), DayFormat);
        mark.terminalClock = QDateTime::fromString(query.value(2).toString(), ClockFormat);
    }
    return marks;
}

DeliveredSet DeliveredRecords::delivered(const QString& terminalId, const QDate& first,
                                         const QDate& last) {
    QSqlQuery query = log_.run(
        QStringLiteral(
            "SELECT Keys FROM DeliveredDay WHERE TerminalID = ? AND Day >= ? AND Day <= ?"),
        {terminalId, first.toString(DayFormat), last.toString(DayFormat)});
    DeliveredSet set;
    while (query.next()) {
        const QByteArray keys = query.value(0).toByteArray();
        for (const QByteArray& key : keys.split('\n'))
            if (!key.isEmpty())
                ++set.counts_[key];
    }
    return set;
}

void DeliveredRecords::markDelivered(const QString& terminalId, const NewlyDelivered& written,
                                     const std::optional<QDateTime>& terminalClock) {
    LogTransaction transaction(log_);
    for (auto it = written.byDay_.begin(); it != written.byDay_.end(); ++it) {
        const QString day = it.key().toString(DayFormat);
        QSqlQuery old = log_.run(
            QStringLiteral("SELECT Keys FROM DeliveredDay WHERE TerminalID = ? AND Day = ?"),
            {terminalId, day});
        const QByteArray keys = old.next() ? old.value(0).toByteArray() + it.value() : it.value();
        log_.run(QStringLiteral("INSERT OR REPLACE INTO DeliveredDay (TerminalID, Day, Keys) "
                                "VALUES (?, ?, ?)"),
                 {terminalId, day, keys});
    }
    QSqlQuery old = log_.run(
        QStringLiteral("SELECT LastDay, TerminalClock FROM DeliveredMark WHERE TerminalID = ?"),
        {terminalId});
    QDate lastDay;
    QString clock;
    if (old.next()) {
        lastDay = QDate::fromString(old.value(0).toString(), DayFormat);
        clock = old.value(1).toString();
    }
    if (!written.byDay_.isEmpty() && (!lastDay.isValid() || written.byDay_.lastKey() > lastDay))
        lastDay = written.byDay_.lastKey();
    if (terminalClock)
        clock = terminalClock->toString(ClockFormat);
    if (lastDay.isValid())
        log_.run(QStringLiteral("INSERT OR REPLACE INTO DeliveredMark (TerminalID, LastDay, "
                                "TerminalClock) VALUES (?, ?, ?)"),
                 {terminalId, lastDay.toString(DayFormat), clock});
    transaction.commit();
}
