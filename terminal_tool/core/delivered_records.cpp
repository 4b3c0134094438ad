#include "delivered_records.h"

#include "log_database.h"
#include "wire_codec.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A clock set back by less than this (a drift correction) only widens the read by a day at
// most; a larger step back makes the next read take everything.
constexpr qint64 ClockStepBackSecs = 10 * 60;
constexpr std::int64_t SecondsPerDay = 86400;

const QString DayFormat = QStringLiteral("yyyy-MM-dd");
const QString ClockFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
const QDate FirstDay(2000, 1, 1); // wall-clock seconds count from its midnight

int dayNumber(std::int64_t seconds) {
    const std::int64_t days =
        seconds >= 0 ? seconds / SecondsPerDay : -((-seconds + SecondsPerDay - 1) / SecondsPerDay);
    return static_cast<int>(days);
}

int dayNumber(const QDate& day) {
    return static_cast<int>(FirstDay.daysTo(day));
}

// A record's key inside its day's row, a few bytes: seconds into the day, machine number and
// state, then the enrollment number as the terminal sends it (a number, or text when it is not
// a plain number).
void appendKey(ByteVector& keys, const wire::RecordView& record, int day) {
    wire::Writer w(keys);
    w.varint(static_cast<std::uint64_t>(record.seconds - day * SecondsPerDay));
    w.svarint(record.terminalNumber);
    w.svarint(record.stateCode);
    if (record.numericEnroll) {
        w.varint(record.enrollValue << 1);
    } else {
        w.varint((static_cast<std::uint64_t>(record.enrollTextSize) << 1) | 1);
        keys.insert(keys.end(), record.enrollText, record.enrollText + record.enrollTextSize);
    }
}

// The set's key: the day, then the key as stored.
QByteArray setKey(int day, const std::uint8_t* key, std::size_t size) {
    QByteArray out(static_cast<qsizetype>(sizeof day + size), Qt::Uninitialized);
    std::memcpy(out.data(), &day, sizeof day);
    std::memcpy(out.data() + sizeof day, key, size);
    return out;
}

// Walks a day's row key by key. A row cut short (a damaged file) ends at its last whole key:
// what is lost can only make a record arrive again, never be left out.
template <typename Visit> void forEachKey(const QByteArray& row, Visit visit) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(row.constData());
    wire::Reader r(data, static_cast<std::size_t>(row.size()));
    try {
        while (!r.atEnd()) {
            const std::size_t start = static_cast<std::size_t>(row.size()) - r.remaining();
            r.varint();
            r.svarint();
            r.svarint();
            const std::uint64_t tag = r.varint();
            if (tag & 1)
                r.skip(static_cast<std::size_t>(tag >> 1));
            visit(data + start, static_cast<std::size_t>(row.size()) - r.remaining() - start);
        }
    } catch (const DeviceError&) {
    }
}

// The keys of a Log.db written before keys were binary: "seconds\tmachine\tstate\tenroll",
// one a line. They become records again through the protocol's own encoding, so an enrollment
// number is a number or text exactly as a terminal would send it.
std::vector<wire::WireRecord> textKeyRecords(const QByteArray& keys) {
    std::vector<wire::WireRecord> records;
    for (const QByteArray& key : keys.split('\n')) {
        const QList<QByteArray> fields = key.split('\t');
        if (fields.size() < 4)
            continue;
        bool secondsOk = false;
        bool machineOk = false;
        bool stateOk = false;
        wire::WireRecord record;
        record.seconds = fields.at(0).toLongLong(&secondsOk);
        record.terminalNumber = fields.at(1).toInt(&machineOk);
        record.stateCode = fields.at(2).toInt(&stateOk);
        // The enrollment number may itself hold a tab.
        const qsizetype enrollAt =
            fields.at(0).size() + fields.at(1).size() + fields.at(2).size() + 3;
        record.enrollNumber = QString::fromUtf8(key.mid(enrollAt));
        if (secondsOk && machineOk && stateOk)
            records.push_back(record);
    }
    return records;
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
    const int day = dayNumber(record.seconds);
    ByteVector key;
    appendKey(key, record, day);
    const auto it = counts_.find(setKey(day, key.data(), key.size()));
    if (it == counts_.end() || it.value() == 0)
        return false;
    --it.value();
    return true;
}

void NewlyDelivered::add(const wire::RecordView& record) {
    const int day = dayNumber(record.seconds);
    if (!current_ || day != currentDay_) {
        currentDay_ = day;
        current_ = &byDay_[day];
    }
    appendKey(*current_, record, day);
}

DeliveredRecords::DeliveredRecords(LogDatabase& log) : log_(log) {
    const QString textKeysKept = QStringLiteral(
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'DeliveredDay'");
    if (!log_.run(textKeysKept).next())
        return;
    // Another program may be converting at the same moment: look again holding the lock.
    LogTransaction transaction(log_);
    if (log_.run(textKeysKept).next())
        convertTextKeys();
    transaction.commit();
}

void DeliveredRecords::convertTextKeys() {
    std::map<QString, DayKeys> byTerminal;
    QSqlQuery rows = log_.run(QStringLiteral("SELECT TerminalID, Keys FROM DeliveredDay"));
    while (rows.next()) {
        DayKeys& days = byTerminal[rows.value(0).toString()];
        const ByteVector answer = wire::encodeRecords(textKeyRecords(rows.value(1).toByteArray()));
        wire::RecordReader reader(answer);
        wire::RecordView record;
        while (reader.next(record)) {
            const int day = dayNumber(record.seconds);
            appendKey(days[day], record, day);
        }
    }
    for (const auto& [terminalId, days] : byTerminal)
        appendKeys(terminalId, days);
    log_.run(QStringLiteral("DROP TABLE DeliveredDay"));
}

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
            "SELECT Day, Keys FROM DeliveredKeys WHERE TerminalID = ? AND Day >= ? AND Day <= ?"),
        {terminalId, dayNumber(first), dayNumber(last)});
    DeliveredSet set;
    while (query.next()) {
        const int day = query.value(0).toInt();
        forEachKey(query.value(1).toByteArray(), [&](const std::uint8_t* key, std::size_t size) {
            ++set.counts_[setKey(day, key, size)];
        });
    }
    return set;
}

void DeliveredRecords::appendKeys(const QString& terminalId, const DayKeys& days) {
    QSqlQuery old = log_.prepare(
        QStringLiteral("SELECT Keys FROM DeliveredKeys WHERE TerminalID = ? AND Day = ?"));
    QSqlQuery put = log_.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO DeliveredKeys (TerminalID, Day, Keys) VALUES (?, ?, ?)"));
    for (const auto& [day, keys] : days) {
        log_.exec(old, {terminalId, day});
        QByteArray row = old.next() ? old.value(0).toByteArray() : QByteArray();
        old.finish();
        row.append(reinterpret_cast<const char*>(keys.data()), static_cast<qsizetype>(keys.size()));
        log_.exec(put, {terminalId, day, row});
    }
}

void DeliveredRecords::markDelivered(const QString& terminalId, const NewlyDelivered& written,
                                     const std::optional<QDateTime>& terminalClock) {
    LogTransaction transaction(log_);
    appendKeys(terminalId, written.byDay_);
    QSqlQuery old = log_.run(
        QStringLiteral("SELECT LastDay, TerminalClock FROM DeliveredMark WHERE TerminalID = ?"),
        {terminalId});
    QDate lastDay;
    QString clock;
    if (old.next()) {
        lastDay = QDate::fromString(old.value(0).toString(), DayFormat);
        clock = old.value(1).toString();
    }
    if (!written.byDay_.empty()) {
        const QDate newest = FirstDay.addDays(written.byDay_.rbegin()->first);
        if (!lastDay.isValid() || newest > lastDay)
            lastDay = newest;
    }
    if (terminalClock)
        clock = terminalClock->toString(ClockFormat);
    if (lastDay.isValid())
        log_.run(QStringLiteral("INSERT OR REPLACE INTO DeliveredMark (TerminalID, LastDay, "
                                "TerminalClock) VALUES (?, ?, ?)"),
                 {terminalId, lastDay.toString(DayFormat), clock});
    transaction.commit();
}
