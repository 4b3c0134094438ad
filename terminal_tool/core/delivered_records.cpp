#include "delivered_records.h"

#include "log_database.h"
#include "sdk.h"

#include <QMap>
#include <algorithm>

namespace {

// A clock set back by less than this (a drift correction) only widens the read by a day at
// most; a larger step back makes the next read take everything.
constexpr qint64 ClockStepBackSecs = 10 * 60;

const QString DayFormat = QStringLiteral("yyyy-MM-dd");
const QString ClockFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// Wall-clock seconds as the terminal shows them: no time-zone lookup per record.
qint64 wallSeconds(const QDateTime& time) {
    return time.date().toJulianDay() * 86400 + time.time().msecsSinceStartOfDay() / 1000;
}

QByteArray recordKey(const IRecordExt& record) {
    QByteArray key = QByteArray::number(wallSeconds(record.RecordTime));
    key += '\t';
    key += QByteArray::number(record.TerminalNumber);
    key += '\t';
    key += QByteArray::number(record.StateCode);
    key += '\t';
    key += record.EnrollNumber.toUtf8();
    return key;
}

} // namespace

QDate DeliveredMark::readFrom(const std::optional<QDateTime>& clockNow) const {
    if (!lastDay.isValid())
        return {};
    QDate from = lastDay;
    if (terminalClock.isValid()) {
        const QDateTime earliest = terminalClock.addSecs(-ClockStepBackSecs);
        if (clockNow && wallSeconds(*clockNow) < wallSeconds(earliest))
            return {};
        from = std::min(from, earliest.date());
    }
    if (clockNow)
        from = std::min(from, clockNow->date());
    return from;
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

void DeliveredRecords::dropDelivered(const QString& terminalId, std::vector<IRecordExt>& records) {
    if (records.empty())
        return;
    const auto [first, last] = std::minmax_element(
        records.begin(), records.end(), [](const IRecordExt& a, const IRecordExt& b) {
            return a.RecordTime.date() < b.RecordTime.date();
        });
    QSqlQuery query = log_.run(
        QStringLiteral(
            "SELECT Keys FROM DeliveredDay WHERE TerminalID = ? AND Day >= ? AND Day <= ?"),
        {terminalId, first->RecordTime.date().toString(DayFormat),
         last->RecordTime.date().toString(DayFormat)});
    QHash<QByteArray, int> delivered;
    while (query.next()) {
        const QByteArray keys = query.value(0).toByteArray();
        for (const QByteArray& key : keys.split('\n'))
            if (!key.isEmpty())
                ++delivered[key];
    }
    if (delivered.isEmpty())
        return;
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const IRecordExt& record) {
                                     const auto it = delivered.find(recordKey(record));
                                     if (it == delivered.end() || it.value() == 0)
                                         return false;
                                     --it.value();
                                     return true;
                                 }),
                  records.end());
}

void DeliveredRecords::markDelivered(const QString& terminalId,
                                     const std::vector<IRecordExt>& records,
                                     const std::optional<QDateTime>& terminalClock) {
    QMap<QDate, QByteArray> byDay;
    for (const IRecordExt& record : records) {
        QByteArray& keys = byDay[record.RecordTime.date()];
        keys += recordKey(record);
        keys += '\n';
    }
    LogTransaction transaction(log_);
    for (auto it = byDay.begin(); it != byDay.end(); ++it) {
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
    if (!byDay.isEmpty() && (!lastDay.isValid() || byDay.lastKey() > lastDay))
        lastDay = byDay.lastKey();
    if (terminalClock)
        clock = terminalClock->toString(ClockFormat);
    if (lastDay.isValid())
        log_.run(QStringLiteral("INSERT OR REPLACE INTO DeliveredMark (TerminalID, LastDay, "
                                "TerminalClock) VALUES (?, ?, ?)"),
                 {terminalId, lastDay.toString(DayFormat), clock});
    transaction.commit();
}
