#pragma once
// Appending a terminal's new records and marking them delivered as one step that a kill, a
// full disk or a failing Log.db at any moment cannot split. Before the first line is appended,
// the plan (which terminal, which records of its answer, into which files from which sizes on,
// in which line format) is noted in Log.db together with the answer. The lines are then
// appended in the order of the records' positions, each file in turn, put on disk, and marked
// delivered, and the note removed, in one transaction. A run that finds a note left behind (its
// run ended before the mark) reads back what reached each file, completes a line cut short at
// the end of a file and the copies that fell behind veri.txt, and marks exactly what is there:
// nothing is appended twice and nothing is left out.

#include "delivered_records.h"
#include "record_files.h"
#include "record_line.h"
#include "wire_codec.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class LineSink;

// Where a record goes and in which line format.
struct LineRoute {
    RecordLineFormatter::Format format = RecordLineFormatter::Format::Normal;
    QString ip;
    int blanksBeforeIp = 1;
    QChar dateSeparator = QLatin1Char('.');
    QChar timeSeparator = QLatin1Char(':');
    QString label;               // names the terminal in hatali_kayit.txt
    std::int64_t rangeFirst = 0; // records before this wall-clock second go apart
    std::int64_t rangeEnd = 0;   // and from this one on

    enum class To { Records, Outside, Faulty };
    // Where the record goes; reason: why it is faulty.
    To route(const wire::RecordView& record, QString& reason) const;
    RecordLineFormatter formatter() const;
};

struct DeliveryPlan {
    QString terminal; // the identity
    QString rowId;
    QString name; // the row's name, for the run log
    LineRoute route;
    // Records up to this position were delivered before: not appended again.
    std::uint64_t deliveredThrough = 0;
    // Positions of records delivered before that keys of an earlier release told apart.
    std::vector<std::uint64_t> dropped;
    bool renumbered = false;   // the terminal numbers its records anew
    bool dropLegacy = false;   // the row's keys of an earlier release are used up by this
    std::uint64_t counted = 0; // punches counted up to this position before
    // The files, as RecordFiles::paths() gives them, and their sizes before the append.
    QStringList paths;
    std::vector<qint64> offsets;

    QByteArray encode() const;
    // Throws DeviceError(DataFormat) on bytes that are no plan.
    static DeliveryPlan decode(const QByteArray& bytes);
};

// What appending a plan's records gave.
struct Delivered {
    int records = 0;                // lines in the record files
    int outside = 0;                // in tarih_disi.txt
    int faulty = 0;                 // in hatali_kayit.txt
    QString firstFault;             // the reason and number of the first faulty one
    std::uint64_t lastPosition = 0; // of the last record delivered (skipped ones included)
    ByteVector lastKey;
    // Record-file lines by record day (by position: of positions above the plan's counted).
    DayCounts days;
};

// Appends the plan's records of answer to files, already locked, in the order the answer
// gives them; each record-file line goes to lineSink too (may be null). Then every file is put
// on disk. An answer by dates (layout ByTime) has no positions: nothing of it is skipped, and
// every record-file line counts in days. Throws RecordFileError.
Delivered appendPlanned(const DeliveryPlan& plan, const ByteVector& answer,
                        wire::RecordReader::Layout layout, RecordFiles& files, LineSink* lineSink);

// What marking them takes, in one transaction with the removal of the note pendingId.
DeliveryUpdate deliveryUpdate(const DeliveryPlan& plan, const Delivered& delivered,
                              qint64 pendingId);

// Every note left by a run that ended before it marked what it delivered: what reached the
// files is completed, put on disk and marked; notes of other runs still at work are never seen
// (a run holds veri.txt's lock from its note to its mark). recovered: called with each plan and
// what it found, for the run log.
void recoverPending(DeliveredRecords& books,
                    const std::function<void(const DeliveryPlan&, const Delivered&)>& recovered);
