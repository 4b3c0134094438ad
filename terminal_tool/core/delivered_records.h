#pragma once
// "Yalnız yeni kayıtları aktar": what each terminal has already delivered to the record files,
// so that a record is appended once however often the terminal is collected. A record is told
// apart by the terminal (its ID in the list), machine number, enrollment number, time and state.
// Records are marked only after their lines are on disk: a run killed between the two steps
// repeats its own records next time and loses none.

#include "byte_vector.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <map>
#include <optional>

class LogDatabase;
namespace wire {
struct RecordView;
}

// Where the next read of new records may start.
struct DeliveredMark {
    QDate lastDay;           // day of the newest record delivered
    QDateTime terminalClock; // the terminal's clock at the last collection

    // The first day a read must ask for: the last delivered record's day, earlier when the
    // terminal's clock stood before it (records are dated by that clock). Invalid (read
    // everything) when nothing was delivered yet or the clock went back more than a few minutes
    // since the last collection: its records may then carry any earlier date.
    QDate readFrom(const std::optional<QDateTime>& clockNow) const;
};

// The keys a terminal delivered on some days, counted: two identical punches are two records.
class DeliveredSet {
public:
    // True, using the key up, when the record was delivered before.
    bool take(const wire::RecordView& record);

private:
    friend class DeliveredRecords;
    QHash<QByteArray, int> counts_; // the day, then the key as it is stored
};

// A day's keys, one after another, as Log.db keeps them; days counted from 01.01.2000.
using DayKeys = std::map<int, ByteVector>;

// Records written by this run, gathered by day until they are marked delivered.
class NewlyDelivered {
public:
    NewlyDelivered() = default;
    // Not copied: it points into its own map.
    NewlyDelivered(const NewlyDelivered&) = delete;
    NewlyDelivered& operator=(const NewlyDelivered&) = delete;

    void add(const wire::RecordView& record);

private:
    friend class DeliveredRecords;
    DayKeys byDay_;
    // Records come in time order: the day being filled is kept at hand.
    int currentDay_ = 0;
    ByteVector* current_ = nullptr;
};

class DeliveredRecords {
public:
    // A Log.db whose keys are still kept as text is converted here, once.
    explicit DeliveredRecords(LogDatabase& log);

    // Every terminal's mark, read once before a run (workers then need no connection).
    QHash<QString, DeliveredMark> marks();

    // What the terminal delivered on the days first to last. Call with the record files locked,
    // so a run that writes meanwhile is seen.
    DeliveredSet delivered(const QString& terminalId, const QDate& first, const QDate& last);
    // The records are on disk: remember them and the terminal's clock, in one transaction.
    void markDelivered(const QString& terminalId, const NewlyDelivered& written,
                       const std::optional<QDateTime>& terminalClock);

private:
    // The keys added to the days' rows, inside the caller's transaction.
    void appendKeys(const QString& terminalId, const DayKeys& days);
    void convertTextKeys();

    LogDatabase& log_;
};
