/*
 * Keeps in Log.db what was already delivered from each terminal: a delivery mark (position,
 * position key, counted records, last run), punch counts per day, the terminal each list row last
 * reported, and pending deliveries stored before they are marked. Record keys are written with the
 * wire codec as varints. Older per-day binary keys in DeliveredKeys come back as LegacyKeys, a
 * multiset from which each matching record takes one count. A DeliveredDay table of text keys is
 * converted to binary keys on construction and dropped. markDelivered commits a whole update,
 * including the removal of its pending delivery, in one transaction.
 */
#include "delivered_records.h"

#include "log_database.h"
#include "wire_codec.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::int64_t SecondsPerDay = 86400;
const QDate FirstDay(2000, 1, 1); // wall-clock seconds count from its midnight
const QString TimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// Day numbers count whole days from FirstDay: FirstDay itself is 0, the day after is 1, and days
// before it are negative.
int dayNumber(const QDate& day) {
    return static_cast<int>(FirstDay.daysTo(day));
}

// The tag's low bit tells the kind. A number is stored as its value shifted left by one, so 5
// becomes varint 10. Text is stored as its length shifted left with the low bit set, then its raw
// bytes, so 3 bytes become varint 7 followed by the 3 bytes.
void writeEnroll(wire::Writer& w, ByteVector& out, const wire::RecordView& record) {
    if (record.numericEnroll) {
        w.varint(record.enrollValue << 1);
    } else {
        w.varint((static_cast<std::uint64_t>(record.enrollTextSize) << 1) | 1);
        out.insert(out.end(), record.enrollText, record.enrollText + record.enrollTextSize);
    }
}

// A key as an earlier release kept it inside its day's row: seconds into the day, machine
// number and state, then the enrollment number.
void appendLegacyKey(ByteVector& keys, const wire::RecordView& record, int day) {
    // The writer appends to keys, so successive keys of one day sit back to back in a single byte
    // row.
    wire::Writer w(keys);
    // Seconds into the day: a record at 3 days plus 60 seconds with day 3 gives 60. Because
    // recordDay floors, the result is never negative.
    w.varint(static_cast<std::uint64_t>(record.seconds - day * SecondsPerDay));
    w.svarint(record.terminalNumber);
    w.svarint(record.stateCode);
    writeEnroll(w, keys, record);
}

// The set's key: the day, then the key as stored.
QByteArray setKey(int day, const std::uint8_t* key, std::size_t size) {
    // The day's int bytes, in native layout, come first, so equal in-day keys of different days
    // stay distinct in the set.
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
    // A read that fails partway ends the walk; keys already visited stay counted.
    try {
        while (!r.atEnd()) {
            // The offset where the current key begins, so the whole key can be handed to visit.
            const std::size_t start = static_cast<std::size_t>(row.size()) - r.remaining();
            // The fields are read in the order appendLegacyKey writes them. Only a tag with the
            // low bit set has text bytes to skip.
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
        // Lines with fewer than four fields are skipped, including the empty piece after a final
        // newline.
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
        // A line whose seconds, machine or state does not parse as a number is dropped.
        if (secondsOk && machineOk && stateOk)
            records.push_back(record);
    }
    return records;
}

QByteArray bytesOf(const ByteVector& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

ByteVector vectorOf(const QByteArray& b) {
    return ByteVector(b.begin(), b.end());
}

// markOf reads these columns by index in this order; marks() uses column 0 (Terminal) as the hash
// key.
const QString MarkColumns =
    QStringLiteral("Terminal, Position, PositionKey, Counted, LastRun, LastCount");

DeliveryMark markOf(const QSqlQuery& q) {
    DeliveryMark m;
    m.position = q.value(1).toULongLong();
    m.positionKey = vectorOf(q.value(2).toByteArray());
    m.counted = q.value(3).toULongLong();
    // LastRun is stored as text in TimeFormat; text that does not match gives an invalid
    // QDateTime.
    m.lastRun = QDateTime::fromString(q.value(4).toString(), TimeFormat);
    m.lastCount = q.value(5).toInt();
    return m;
}

} // namespace

// Floor division, so times before FirstDay fall on the earlier day. -1 gives -(1+86399)/86400 =
// -1, and 86399 gives 0. Truncating division would put -1 on day 0.
int recordDay(std::int64_t seconds) {
    const std::int64_t days =
        seconds >= 0 ? seconds / SecondsPerDay : -((-seconds + SecondsPerDay - 1) / SecondsPerDay);
    return static_cast<int>(days);
}

// Unlike a legacy key, this one starts with the full signed seconds rather than seconds into the
// day, so it needs no day beside it.
ByteVector recordKey(const wire::RecordView& record) {
    ByteVector key;
    wire::Writer w(key);
    w.svarint(record.seconds);
    w.svarint(record.terminalNumber);
    w.svarint(record.stateCode);
    writeEnroll(w, key, record);
    return key;
}

QString rowIdentity(const QString& rowId) {
    return QLatin1Char('#') + rowId;
}

// Each take uses up one count. A record delivered twice under the old keys matches twice, and a
// third time returns false.
bool LegacyKeys::take(const wire::RecordView& record) {
    if (counts_.isEmpty())
        return false;
    const int day = recordDay(record.seconds);
    ByteVector key;
    appendLegacyKey(key, record, day);
    const auto it = counts_.find(setKey(day, key.data(), key.size()));
    if (it == counts_.end() || it.value() == 0)
        return false;
    --it.value();
    return true;
}

// The first check runs without a transaction, so a Log.db with nothing to convert takes no write
// lock.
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
    // Ordered maps group rows by terminal and then by day, so several source rows for one day are
    // merged into a single write.
    std::map<QString, std::map<int, ByteVector>> byTerminal;
    QSqlQuery rows = log_.run(QStringLiteral("SELECT TerminalID, Keys FROM DeliveredDay"));
    while (rows.next()) {
        auto& days = byTerminal[rows.value(0).toString()];
        // The text records are encoded as a wire answer and read back, so each enrollment becomes
        // a number or text by the codec's own choice.
        const ByteVector answer = wire::encodeRecords(textKeyRecords(rows.value(1).toByteArray()));
        wire::RecordReader reader(answer);
        wire::RecordView record;
        while (reader.next(record)) {
            const int day = recordDay(record.seconds);
            appendLegacyKey(days[day], record, day);
        }
    }
    QSqlQuery old = log_.prepare(
        QStringLiteral("SELECT Keys FROM DeliveredKeys WHERE TerminalID = ? AND Day = ?"));
    QSqlQuery put = log_.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO DeliveredKeys (TerminalID, Day, Keys) VALUES (?, ?, ?)"));
    for (const auto& [terminalId, days] : byTerminal) {
        for (const auto& [day, keys] : days) {
            log_.exec(old, {terminalId, day});
            // New keys are appended to an existing DeliveredKeys row for that terminal and day,
            // not written over it.
            QByteArray row = old.next() ? old.value(0).toByteArray() : QByteArray();
            // Ending the read lets the prepared select run again for the next day.
            old.finish();
            row.append(bytesOf(keys));
            log_.exec(put, {terminalId, day, row});
        }
    }
    // Runs inside the constructor's transaction, so the drop commits together with the conversion.
    log_.run(QStringLiteral("DROP TABLE DeliveredDay"));
}

QHash<QString, DeliveryMark> DeliveredRecords::marks() {
    QHash<QString, DeliveryMark> marks;
    QSqlQuery q = log_.run(QStringLiteral("SELECT %1 FROM Delivery").arg(MarkColumns));
    while (q.next())
        marks.insert(q.value(0).toString(), markOf(q));
    return marks;
}

// A terminal with no Delivery row gives a default-constructed DeliveryMark.
DeliveryMark DeliveredRecords::mark(const QString& terminal) {
    QSqlQuery q = log_.run(
        QStringLiteral("SELECT %1 FROM Delivery WHERE Terminal = ?").arg(MarkColumns), {terminal});
    return q.next() ? markOf(q) : DeliveryMark();
}

QHash<QString, QString> DeliveredRecords::rowTerminals() {
    QHash<QString, QString> rows;
    QSqlQuery q = log_.run(QStringLiteral("SELECT RowID, Terminal FROM RowTerminal"));
    while (q.next())
        rows.insert(q.value(0).toString(), q.value(1).toString());
    return rows;
}

LegacyKeys DeliveredRecords::legacyKeys(const QString& rowId, const QString& terminal) {
    LegacyKeys keys;
    // Only the first device a row reports takes over what the row delivered before, and only
    // until it delivered by position.
    if (mark(terminal).position > 0)
        return keys;
    QSqlQuery row =
        log_.run(QStringLiteral("SELECT Terminal FROM RowTerminal WHERE RowID = ?"), {rowId});
    // A row with no RowTerminal entry yet passes, so its first reporting device takes the row's
    // keys.
    if (row.next() && row.value(0).toString() != terminal)
        return keys;
    // DeliveredKeys is keyed by the row id, not by the device's terminal name.
    QSqlQuery q = log_.run(
        QStringLiteral("SELECT Day, Keys FROM DeliveredKeys WHERE TerminalID = ?"), {rowId});
    while (q.next()) {
        const int day = q.value(0).toInt();
        forEachKey(q.value(1).toByteArray(), [&](const std::uint8_t* key, std::size_t size) {
            ++keys.counts_[setKey(day, key, size)];
        });
    }
    return keys;
}

void DeliveredRecords::checkWritable() {
    // A real write, committed: a read-only, immutable or full Log.db fails here.
    LogTransaction transaction(log_);
    // Always row ID 1, so the table keeps a single row however often this runs.
    log_.run(QStringLiteral("INSERT OR REPLACE INTO WriteCheck (ID, Checked) VALUES (1, ?)"),
             {QDateTime::currentDateTime().toString(TimeFormat)});
    transaction.commit();
}

qint64 DeliveredRecords::notePending(const QString& terminal, const QByteArray& plan,
                                     const ByteVector& answer) {
    LogTransaction transaction(log_);
    // The answer is bound in place: a large one is not copied once more.
    const QSqlQuery q = log_.run(
        QStringLiteral("INSERT INTO PendingDelivery (Terminal, Plan, Answer) VALUES (?, ?, ?)"),
        {terminal, plan,
         QByteArray::fromRawData(reinterpret_cast<const char*>(answer.data()),
                                 static_cast<qsizetype>(answer.size()))});
    // The returned id is what a later DeliveryUpdate carries as pendingId.
    const qint64 id = q.lastInsertId().toLongLong();
    transaction.commit();
    return id;
}

std::vector<qint64> DeliveredRecords::pendingIds() {
    std::vector<qint64> ids;
    // Ordered by ID, so pending deliveries are handed back in the order they were stored.
    QSqlQuery q = log_.run(QStringLiteral("SELECT ID FROM PendingDelivery ORDER BY ID"));
    while (q.next())
        ids.push_back(q.value(0).toLongLong());
    return ids;
}

bool DeliveredRecords::pending(qint64 id, QByteArray& plan, ByteVector& answer) {
    QSqlQuery q =
        log_.run(QStringLiteral("SELECT Plan, Answer FROM PendingDelivery WHERE ID = ?"), {id});
    // Returns false when the id no longer exists, for example after markDelivered removed it.
    if (!q.next())
        return false;
    plan = q.value(0).toByteArray();
    answer = vectorOf(q.value(1).toByteArray());
    return true;
}

void DeliveredRecords::markDelivered(const DeliveryUpdate& u) {
    const QString now = QDateTime::currentDateTime().toString(TimeFormat);
    LogTransaction transaction(log_);
    // Makes sure the terminal has a Delivery row, so the UPDATEs below always find one.
    log_.run(QStringLiteral("INSERT OR IGNORE INTO Delivery (Terminal) VALUES (?)"), {u.terminal});
    // Positions never go back, but for a terminal that numbers its records anew.
    if (u.position > 0)
        log_.run(QStringLiteral("UPDATE Delivery SET Position = ?, PositionKey = ? WHERE "
                                "Terminal = ? AND (Position <= ? OR ?)"),
                 {static_cast<qulonglong>(u.position), bytesOf(u.positionKey), u.terminal,
                  static_cast<qulonglong>(u.position), u.renumbered});
    // Counted likewise only grows unless renumbered: stored 100 with a new 80 stays 100.
    if (u.counted > 0)
        log_.run(QStringLiteral("UPDATE Delivery SET Counted = CASE WHEN ? THEN ? ELSE "
                                "max(Counted, ?) END WHERE Terminal = ?"),
                 {u.renumbered, static_cast<qulonglong>(u.counted),
                  static_cast<qulonglong>(u.counted), u.terminal});
    log_.run(QStringLiteral("UPDATE Delivery SET LastRun = ?, LastCount = ? WHERE Terminal = ?"),
             {now, u.linesAppended, u.terminal});
    // Added punches are summed, while atLeast keeps the larger count. With 5 stored and 3 given,
    // added makes 8 and atLeast keeps 5.
    QSqlQuery add = log_.prepare(
        QStringLiteral("INSERT INTO DayPunches (Terminal, Day, Punches) VALUES (?, ?, ?) "
                       "ON CONFLICT (Terminal, Day) DO UPDATE SET Punches = Punches + ?"));
    for (const auto& [day, count] : u.added)
        log_.exec(add, {u.terminal, day, count, count});
    QSqlQuery atLeast = log_.prepare(
        QStringLiteral("INSERT INTO DayPunches (Terminal, Day, Punches) VALUES (?, ?, ?) "
                       "ON CONFLICT (Terminal, Day) DO UPDATE SET Punches = max(Punches, ?)"));
    for (const auto& [day, count] : u.atLeast)
        log_.exec(atLeast, {u.terminal, day, count, count});
    // Since changes only when the row reports a different terminal, so it keeps the time that
    // terminal first appeared for the row.
    if (!u.rowId.isEmpty())
        log_.run(QStringLiteral("INSERT INTO RowTerminal (RowID, Terminal, Since) VALUES (?, ?, ?) "
                                "ON CONFLICT (RowID) DO UPDATE SET Terminal = excluded.Terminal, "
                                "Since = excluded.Since WHERE Terminal <> excluded.Terminal"),
                 {u.rowId, u.terminal, now});
    if (u.dropLegacy) {
        log_.run(QStringLiteral("DELETE FROM DeliveredKeys WHERE TerminalID = ?"), {u.rowId});
        log_.run(QStringLiteral("DELETE FROM DeliveredMark WHERE TerminalID = ?"), {u.rowId});
    }
    if (u.pendingId > 0)
        log_.run(QStringLiteral("DELETE FROM PendingDelivery WHERE ID = ?"), {u.pendingId});
    transaction.commit();
    // Free pages are released after the commit, and only when a pending answer was deleted.
    if (u.pendingId > 0)
        log_.releaseFreePages();
}

std::map<QDate, int> DeliveredRecords::dayPunches(const QString& terminal, const QDate& first,
                                                  const QDate& last) {
    std::map<QDate, int> punches;
    // Both ends are inclusive; the day numbers are turned back into dates through FirstDay.
    QSqlQuery q = log_.run(QStringLiteral("SELECT Day, Punches FROM DayPunches WHERE Terminal = ? "
                                          "AND Day >= ? AND Day <= ? ORDER BY Day"),
                           {terminal, dayNumber(first), dayNumber(last)});
    while (q.next())
        punches[FirstDay.addDays(q.value(0).toInt())] = q.value(1).toInt();
    return punches;
}

QDate DeliveredRecords::firstPunchDay(const QString& terminal) {
    QSqlQuery q =
        log_.run(QStringLiteral("SELECT min(Day) FROM DayPunches WHERE Terminal = ?"), {terminal});
    // min over no rows is NULL, which yields an invalid QDate.
    return q.next() && !q.value(0).isNull() ? FirstDay.addDays(q.value(0).toInt()) : QDate();
}
