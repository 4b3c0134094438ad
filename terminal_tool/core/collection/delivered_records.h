#pragma once
// What each terminal has delivered to the record files, kept in Log.db under the terminal's own
// identity: its serial number (a terminal that does not tell one is known by its row, "#<ID>").
// A row of the list that now reaches another device starts that device's history; nothing is
// taken over from the device the row reached before.
//
// Records are asked for by position (a number the terminal gives each record and only ever
// increases): a terminal's mark is the position up to which everything it holds was delivered,
// and the key of the record at that position, so that the next read, which starts at it, sees
// whether the terminal still numbers its records as before. Keys of records (machine number,
// enrollment number, time, state) decide only where positions cannot: the first run of a row
// whose earlier collections kept keys by row (an earlier release of this program).
//
// Besides, per identity: when the last collection ran and how many lines it appended, and per
// identity and day the punches delivered, counted once (DayPunches), for the status of the
// terminals; per row, the identity it reached last.

#include "byte_vector.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <map>
#include <vector>

class LogDatabase;
namespace wire {
struct RecordView;
}

// How far one terminal's records were delivered.
struct DeliveryMark {
    std::uint64_t position = 0; // every record up to it was delivered (0: none yet)
    ByteVector positionKey;     // the key of the record at position (recordKey)
    std::uint64_t counted = 0;  // records up to it are counted in the punches per day
    QDateTime lastRun;          // when a collection last delivered from it
    int lastCount = 0;          // the lines that collection appended
};

// The key of a record: time, machine number, state and enrollment number as the terminal sends
// it (a number, or text when it is not a plain number), a few bytes.
ByteVector recordKey(const wire::RecordView& record);

// Keys of records a row delivered under an earlier release, counted: two identical punches are
// two records.
class LegacyKeys {
public:
    bool empty() const { return counts_.isEmpty(); }
    // True, using the key up, when the record was delivered before.
    bool take(const wire::RecordView& record);

private:
    friend class DeliveredRecords;
    QHash<QByteArray, int> counts_; // the day, then the key as it was stored
};

// The punches a collection delivered, by record day (days from 01.01.2000).
using DayCounts = std::map<int, int>;
int recordDay(std::int64_t wallSeconds);

// What one collection of one terminal marks, in one transaction.
struct DeliveryUpdate {
    QString terminal; // the identity
    QString rowId;
    // Advance the delivered position (and its key) to this; 0: positions unchanged.
    std::uint64_t position = 0;
    // The terminal numbers its records anew (its positions went back): position and counted
    // are taken as they are, lower or not.
    bool renumbered = false;
    ByteVector positionKey;
    // Punches counted up to this position (0: unchanged) and the days they add to.
    std::uint64_t counted = 0;
    DayCounts added;
    // Punches of a day seen by a run that knows no positions: a day's count becomes at least
    // this (such a run appends every record again; it must not count them again).
    DayCounts atLeast;
    int linesAppended = 0;
    // The legacy keys of rowId were used up: remove them.
    bool dropLegacy = false;
    // The intent this marking completes (0: none), removed in the same transaction.
    qint64 pendingId = 0;
};

class DeliveredRecords {
public:
    // A Log.db whose keys are still kept as text is converted here, once.
    explicit DeliveredRecords(LogDatabase& log);

    // Every terminal's mark and every row's identity, read once before a run (workers then
    // need no connection).
    QHash<QString, DeliveryMark> marks();
    QHash<QString, QString> rowTerminals();
    DeliveryMark mark(const QString& terminal);

    // The keys rowId delivered under an earlier release, when its terminal has no history of
    // its own yet and the row never reached another one; empty otherwise.
    LegacyKeys legacyKeys(const QString& rowId, const QString& terminal);

    // Throws (the text names Log.db) when Log.db cannot take a write now: a run that must
    // mark what it delivers reads nothing then.
    void checkWritable();

    // Notes, before any line of it is appended, what a run is about to deliver (the plan of
    // delivery_plan.h and the terminal's answer it was made from); the id names it.
    qint64 notePending(const QString& terminal, const QByteArray& plan, const ByteVector& answer);
    // Intents noted by runs that ended before marking them (killed, or the disk failed).
    std::vector<qint64> pendingIds();
    // false when the intent is gone (another run took care of it).
    bool pending(qint64 id, QByteArray& plan, ByteVector& answer);

    // The lines are on disk: remember what they were, in one transaction.
    void markDelivered(const DeliveryUpdate& update);

    // The punches of a terminal per day from first to last (days without any left out).
    std::map<QDate, int> dayPunches(const QString& terminal, const QDate& first, const QDate& last);
    // The first day a punch of the terminal was delivered for (invalid: none yet).
    QDate firstPunchDay(const QString& terminal);

private:
    void convertTextKeys();

    LogDatabase& log_;
};

// The identity a terminal is known by when it tells no serial number.
QString rowIdentity(const QString& rowId);
