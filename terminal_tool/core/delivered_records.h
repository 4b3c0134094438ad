#pragma once
// "Yalnız yeni kayıtları aktar": what each terminal has already delivered to the record files,
// so that a record is appended once however often the terminal is collected. A record is told
// apart by the terminal (its ID in the list), machine number, enrollment number, time and state.
// Records are marked only after their lines are on disk: a run killed between the two steps
// repeats its own records next time and loses none.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

class LogDatabase;
struct IRecordExt;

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

class DeliveredRecords {
public:
    explicit DeliveredRecords(LogDatabase& log);

    // Every terminal's mark, read once before a run (workers then need no connection).
    QHash<QString, DeliveredMark> marks();

    // Removes from records those the terminal already delivered, counting equal records (two
    // identical punches are two records). Call with the record files locked.
    void dropDelivered(const QString& terminalId, std::vector<IRecordExt>& records);
    // The records are on disk: remember them and the terminal's clock, in one transaction.
    void markDelivered(const QString& terminalId, const std::vector<IRecordExt>& records,
                       const std::optional<QDateTime>& terminalClock);

private:
    LogDatabase& log_;
};
