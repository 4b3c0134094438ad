/*
 * Turns a delivery plan and a terminal's answer into lines appended to the record files, and finds
 * out afterwards what a run that ended early left in them. PlanWalk walks the answer's records,
 * skipping positions delivered before, routes each record and builds its line. appendPlanned and
 * recoverPending drive the same walk and pass every step to tally, so a recovered run counts
 * exactly as the first run would have. encode and decode turn the plan into the bytes noted in
 * Log.db, and deliveryUpdate turns the tally into the mark. In recovery, FileCursor reads each
 * file from the plan's saved size on and compares it byte by byte with the lines the walk builds
 * again.
 */
#include "delivery_plan.h"

#include "prompt.h"
#include "record_check.h"
#include "wire_codec.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {

// The plan's bytes: a version, then its fields (docs/collection.md).
constexpr std::uint8_t PlanVersion = 1;

// The records of a plan in order, each with where it goes and its line; delivered ones are
// skipped.
class PlanWalk {
public:
    // The layout defaults to Positioned, which recoverPending relies on; appendPlanned passes
    // ByTime for answers by dates, and then no record is skipped.
    PlanWalk(const DeliveryPlan& plan, const ByteVector& answer,
             wire::RecordReader::Layout layout = wire::RecordReader::Layout::Positioned)
        : plan_(plan), formatter_(plan.route.formatter()), reader_(answer, layout),
          positioned_(layout == wire::RecordReader::Layout::Positioned) {}
    bool positioned() const { return positioned_; }

    struct Step {
        wire::RecordView record;
        bool skipped = false;
        LineRoute::To to = LineRoute::To::Records;
        QByteArray line; // with CR LF
        QString reason;  // of a faulty one
    };
    // Returns false once the reader has no record left. The binary search needs dropped sorted
    // ascending. Example: with deliveredThrough 10 and dropped {12}, positions 9, 10 and 12 are
    // skipped, while 11 and 13 get lines.
    bool next(Step& step) {
        if (!reader_.next(step.record))
            return false;
        const std::uint64_t position = step.record.position;
        step.skipped = positioned_ &&
                       (position <= plan_.deliveredThrough ||
                        std::binary_search(plan_.dropped.begin(), plan_.dropped.end(), position));
        step.line.clear();
        step.reason.clear();
        if (step.skipped)
            return true;
        // The route is chosen only for records that are not skipped; a faulty record gets a line
        // built from the label and reason instead of the formatter's format.
        step.to = plan_.route.route(step.record, step.reason);
        if (step.to == LineRoute::To::Faulty) {
            step.line =
                faultyRecordLine(plan_.route.label, step.reason, step.record).toUtf8() + "\r\n";
        } else {
            formatter_.appendLine(step.line, step.record);
        }
        return true;
    }

private:
    const DeliveryPlan& plan_;
    RecordLineFormatter formatter_;
    wire::RecordReader reader_;
    bool positioned_;
};

// The apart files come after the record files in paths. With recordFileCount 3, an Outside line
// goes to index 3 and a Faulty line to index 4.
int fileIndex(const RecordFiles& files, LineRoute::To to) {
    return to == LineRoute::To::Outside ? files.recordFileCount() : files.recordFileCount() + 1;
}

// Counts a delivered step; last keeps the record, whose key the mark takes at the end.
void tally(const DeliveryPlan& plan, const PlanWalk& walk, const PlanWalk::Step& step, Delivered& d,
           wire::RecordView& last) {
    // Skipped steps move lastPosition and last too, so the mark advances over records delivered
    // earlier even when this run appends nothing after them.
    d.lastPosition = step.record.position;
    last = step.record;
    if (step.skipped)
        return;
    switch (step.to) {
    case LineRoute::To::Records:
        ++d.records;
        // By position, a record counts in days only above plan.counted, so a record counted before
        // is not counted twice. With counted 20, position 20 is left out and 21 counts. A ByTime
        // walk counts every record.
        if (!walk.positioned() || step.record.position > plan.counted)
            ++d.days[recordDay(step.record.seconds)];
        break;
    case LineRoute::To::Outside:
        ++d.outside;
        break;
    case LineRoute::To::Faulty:
        // The post-increment tests the count from before this record, so only the first fault's
        // text is kept.
        if (d.faulty++ == 0)
            d.firstFault = faultText(step.reason, step.record);
        break;
    }
}

// Reads a file from a place on, in pieces, to find the lines a plan put there.
class FileCursor {
public:
    FileCursor(RecordFile& file, qint64 at) : file_(file), at_(at) {}

    // How many bytes of line stand at the cursor (all of them: the line is there).
    qsizetype matching(const QByteArray& line) {
        // After fill the buffer holds the whole line unless the file ends first; the comparison
        // runs over the shorter of the two and returns the length of the common start.
        fill(line.size());
        const qsizetype n = std::min<qsizetype>(line.size(), buffer_.size() - used_);
        qsizetype same = 0;
        while (same < n && buffer_.at(used_ + same) == line.at(same))
            ++same;
        return same;
    }
    bool atEnd() {
        fill(1);
        return used_ == buffer_.size();
    }
    void advance(qsizetype bytes) {
        used_ += bytes;
        at_ += bytes;
    }
    // The rest of line is appended at the end of the file, where the cursor stands.
    void complete(const QByteArray& line, qsizetype from) {
        // Only the bytes from `from` on are written. The buffer is then dropped, since the cursor
        // now stands at the file's new end.
        file_.writeLines(line.constData() + from, line.size() - from);
        buffer_.clear();
        used_ = 0;
        at_ += line.size() - from;
    }

private:
    // Keeps the bytes not yet used and reads on after them, at least 64 KiB at a time, so a file
    // is read in large pieces rather than line by line. Near the end of the file the buffer may
    // stay shorter than wanted.
    void fill(qsizetype wanted) {
        if (buffer_.size() - used_ >= wanted)
            return;
        buffer_ = buffer_.mid(used_) + file_.read(at_ + (buffer_.size() - used_),
                                                  std::max<qsizetype>(wanted, 64 * 1024));
        used_ = 0;
    }

    RecordFile& file_;
    qint64 at_;
    QByteArray buffer_;
    qsizetype used_ = 0;
};

// Whether the line stands at the cursor; a start of it that ends the file (a write cut by a
// kill) is completed, so the line is whole. A copy that ends before the line (it fell behind
// veri.txt) gets it whole (wholeToo).
bool foundOrCompleted(FileCursor& cursor, const QByteArray& line, bool wholeToo) {
    // The cursor always moves over the matching start. Example: a 30-byte line whose first 12
    // bytes end the file gets its other 18 bytes appended, and the call returns true.
    const qsizetype same = cursor.matching(line);
    cursor.advance(same);
    if (same == line.size())
        return true;
    // A mismatch inside the file means something else stands there. Finding nothing at the end
    // means the line never reached this file, unless wholeToo asks for it to be written whole.
    if (!cursor.atEnd() || (same == 0 && !wholeToo))
        return false;
    cursor.complete(line, same);
    return true;
}

} // namespace

// The fault check comes first, so a faulty record goes to the faulty file even when its date is in
// range. The range is half-open: rangeFirst is in, rangeEnd is out.
LineRoute::To LineRoute::route(const wire::RecordView& record, QString& reason) const {
    reason = recordFault(record);
    if (!reason.isEmpty())
        return To::Faulty;
    // Dates outside what the attendance software expects must not pass for attendance.
    if (record.seconds < rangeFirst || record.seconds >= rangeEnd)
        return To::Outside;
    return To::Records;
}

RecordLineFormatter LineRoute::formatter() const {
    TextFormats formats;
    formats.dateSeparator = dateSeparator;
    formats.timeSeparator = timeSeparator;
    return RecordLineFormatter(format, ip, blanksBeforeIp, formats);
}

// decode reads the fields in exactly this order. The flags byte holds renumbered as bit 1 and
// dropLegacy as bit 2, and each path is followed by its offset.
QByteArray DeliveryPlan::encode() const {
    ByteVector out;
    wire::Writer w(out);
    w.u8(PlanVersion);
    for (const QString& text : {terminal, rowId, name, route.ip, route.label})
        w.text(text);
    w.u8(route.format == RecordLineFormatter::Format::Dorvak ? 1 : 0);
    w.varint(static_cast<std::uint64_t>(route.blanksBeforeIp));
    w.text(QString(route.dateSeparator) + route.timeSeparator);
    w.svarint(route.rangeFirst);
    w.svarint(route.rangeEnd);
    w.varint(deliveredThrough);
    w.varint(dropped.size());
    for (std::uint64_t p : dropped)
        w.varint(p);
    w.u8(static_cast<std::uint8_t>((renumbered ? 1 : 0) | (dropLegacy ? 2 : 0)));
    w.varint(counted);
    w.varint(static_cast<std::uint64_t>(paths.size()));
    for (int i = 0; i < paths.size(); ++i) {
        w.text(paths.at(i));
        w.varint(static_cast<std::uint64_t>(offsets.at(static_cast<std::size_t>(i))));
    }
    return QByteArray(reinterpret_cast<const char*>(out.data()),
                      static_cast<qsizetype>(out.size()));
}

DeliveryPlan DeliveryPlan::decode(const QByteArray& bytes) {
    wire::Reader r(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                   static_cast<std::size_t>(bytes.size()));
    if (r.u8() != PlanVersion)
        wire::Reader::fail("unknown plan");
    DeliveryPlan p;
    for (QString* text : {&p.terminal, &p.rowId, &p.name, &p.route.ip, &p.route.label})
        *text = r.text();
    p.route.format =
        r.u8() == 1 ? RecordLineFormatter::Format::Dorvak : RecordLineFormatter::Format::Normal;
    // A larger stored value is clamped to 2.
    p.route.blanksBeforeIp = static_cast<int>(std::min<std::uint64_t>(r.varint(), 2));
    const QString separators = r.text();
    if (separators.size() != 2)
        wire::Reader::fail("separators");
    p.route.dateSeparator = separators.at(0);
    p.route.timeSeparator = separators.at(1);
    p.route.rangeFirst = r.svarint();
    p.route.rangeEnd = r.svarint();
    p.deliveredThrough = r.varint();
    const std::uint64_t count = r.varint();
    // Each varint takes at least one byte, so a count larger than the bytes left cannot be a real
    // one.
    if (count > r.remaining())
        wire::Reader::fail("dropped");
    for (std::uint64_t i = 0; i < count; ++i)
        p.dropped.push_back(r.varint());
    const std::uint8_t flags = r.u8();
    p.renumbered = flags & 1;
    p.dropLegacy = flags & 2;
    p.counted = r.varint();
    const std::uint64_t files = r.varint();
    // Paths and offsets are kept paired, one offset per file.
    if (files < 3 || files > 5)
        wire::Reader::fail("files");
    for (std::uint64_t i = 0; i < files; ++i) {
        p.paths << r.text();
        p.offsets.push_back(static_cast<qint64>(r.varint()));
    }
    // Bytes left after the last field make the plan invalid.
    r.expectEnd();
    return p;
}

// Record lines are gathered in files.lines() and apart lines go through appendApart. The final
// sync puts every file on disk before the caller marks them. lastKey is set only when the walk met
// at least one record.
Delivered appendPlanned(const DeliveryPlan& plan, const ByteVector& answer,
                        wire::RecordReader::Layout layout, RecordFiles& files, LineSink* lineSink) {
    Delivered d;
    wire::RecordView last;
    PlanWalk walk(plan, answer, layout);
    PlanWalk::Step step;
    while (walk.next(step)) {
        if (!step.skipped) {
            if (step.to == LineRoute::To::Records) {
                files.lines() += step.line;
                if (lineSink && lineSink->keepsLines())
                    lineSink->addLine(QString::fromUtf8(step.line.chopped(2)));
                files.linesAdded();
            } else {
                files.appendApart(step.to == LineRoute::To::Outside ? ApartFile::Outside
                                                                    : ApartFile::Faulty,
                                  QString::fromUtf8(step.line.chopped(2)));
            }
        }
        tally(plan, walk, step, d, last);
    }
    files.sync();
    if (d.lastPosition > 0)
        d.lastKey = recordKey(last);
    return d;
}

// counted never drops below plan.counted. Example: plan.counted 50 and lastPosition 40 give 50.
// atLeast is left empty here.
DeliveryUpdate deliveryUpdate(const DeliveryPlan& plan, const Delivered& d, qint64 pendingId) {
    DeliveryUpdate u;
    u.terminal = plan.terminal;
    u.rowId = plan.rowId;
    u.position = d.lastPosition;
    u.positionKey = d.lastKey;
    u.renumbered = plan.renumbered;
    u.counted = std::max(d.lastPosition, plan.counted);
    u.added = d.days;
    u.linesAppended = d.records;
    u.dropLegacy = plan.dropLegacy;
    u.pendingId = pendingId;
    return u;
}

void recoverPending(DeliveredRecords& books,
                    const std::function<void(const DeliveryPlan&, const Delivered&)>& recovered) {
    // A note is read once to learn its files and read again after the lock is taken. A note
    // removed in between belongs to a run that finished, and it is passed over.
    for (const qint64 id : books.pendingIds()) {
        QByteArray bytes;
        ByteVector answer;
        if (!books.pending(id, bytes, answer))
            continue;
        const DeliveryPlan plan = DeliveryPlan::decode(bytes);
        RecordFiles files(plan.paths);
        files.lockOnly();
        // Looked at again under the lock: the run that noted it may have finished meanwhile.
        if (!books.pending(id, bytes, answer))
            continue;
        // A file apart is looked at only when a line was to go there, and not made when it is
        // not there: then its line was not written.
        std::vector<std::optional<FileCursor>> cursors(static_cast<std::size_t>(plan.paths.size()));
        // A cursor is made on first use, at the file's size before the append. Record files are
        // always opened; an apart file is opened only if it exists.
        const auto cursor = [&](int i) -> FileCursor* {
            auto& c = cursors[static_cast<std::size_t>(i)];
            if (!c && (i < files.recordFileCount() || QFileInfo::exists(plan.paths.at(i))))
                c.emplace(files.file(i), plan.offsets.at(static_cast<std::size_t>(i)));
            return c ? &*c : nullptr;
        };
        Delivered d;
        wire::RecordView last;
        PlanWalk walk(plan, answer);
        PlanWalk::Step step;
        while (walk.next(step)) {
            if (!step.skipped) {
                if (step.to == LineRoute::To::Records) {
                    // veri.txt tells whether the line was delivered; the copies follow it.
                    if (!foundOrCompleted(*cursor(0), step.line, false))
                        break;
                    for (int i = 1; i < files.recordFileCount(); ++i) {
                        // When a copy holds something other than this line at the cursor, the line
                        // is written to it with writeLines.
                        if (!foundOrCompleted(*cursor(i), step.line, true))
                            files.file(i).writeLines(step.line.constData(), step.line.size());
                    }
                } else {
                    FileCursor* apart = cursor(fileIndex(files, step.to));
                    // A missing apart file, or a line absent from it, ends the walk the same way.
                    if (!apart || !foundOrCompleted(*apart, step.line, false))
                        break;
                }
            }
            tally(plan, walk, step, d, last);
        }
        files.sync();
        if (d.lastPosition > 0)
            d.lastKey = recordKey(last);
        // The mark and the removal of note id are one transaction. The lock is released only after
        // it, and recovered is called last.
        books.markDelivered(deliveryUpdate(plan, d, id));
        files.unlock();
        if (recovered)
            recovered(plan, d);
    }
}
