#include "terminal_turn.h"

#include "clock.h"
#include "delivery_plan.h"
#include "device_error.h"
#include "prompt.h"
#include "protocol_codes.h"
#include "terminal_session.h"
#include "text_escape.h"
#include "wire_codec.h"

#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

using Layout = wire::RecordReader::Layout;

const QDate AttendanceStart(2010, 1, 1); // the first day the attendance software expects
// The pace window of the link that only tells a given-up terminal to be idle.
constexpr int IdleWindowMs = 5000;

std::int64_t startOfDay(const QDate& date) {
    return wire::wallSeconds(QDateTime(date, QTime(0, 0)));
}

// A record as the check before a clear compares it: time, machine, state, enrollment number.
struct PunchHash {
    std::size_t operator()(const wire::RecordView& r) const {
        std::size_t h = std::hash<std::int64_t>()(r.seconds);
        const auto mix = [&h](std::size_t v) {
            h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        };
        mix(std::hash<int>()(r.terminalNumber));
        mix(std::hash<int>()(r.stateCode));
        if (r.numericEnroll)
            mix(std::hash<std::uint64_t>()(r.enrollValue));
        else
            mix(qHashBits(r.enrollText, r.enrollTextSize));
        return h;
    }
};

struct SamePunch {
    bool operator()(const wire::RecordView& a, const wire::RecordView& b) const {
        return a.samePunch(b);
    }
};

// The records of an answer counted by punch: a second's pile of identical records is one
// entry, distinct ones are found by hash, so the check costs the same whatever the times.
using PunchCounts = std::unordered_map<wire::RecordView, int, PunchHash, SamePunch>;

PunchCounts countPunches(const ByteVector& answer, Layout layout) {
    PunchCounts counts;
    wire::RecordReader reader(answer, layout);
    wire::RecordView record;
    while (reader.next(record))
        ++counts[record];
    return counts;
}

} // namespace

QString busyRefusedCause() {
    return QStringLiteral("Terminal meşgul durumuna geçmeyi reddetti");
}

QString clearRefusedCause() {
    return QStringLiteral("Terminal kayıtların silinmesini reddetti");
}

QString idleRefusedCause() {
    return QStringLiteral("Terminal boşta durumuna geçmeyi reddetti");
}

TerminalReport recoveredReport(const DeliveryPlan& plan, const Delivered& found) {
    TerminalReport report;
    report.log.started = QDateTime::currentDateTime();
    report.log.terminalId = plan.rowId;
    report.log.terminal = plan.name;
    if (!plan.terminal.startsWith(QLatin1Char('#')))
        report.log.serial = plan.terminal;
    report.log.recordsRead = found.records + found.outside + found.faulty;
    report.log.linesAppended = found.records;
    report.log.note = QStringLiteral("Yarıda kalmış bir aktarımın dosyalara ulaşmış %1 kaydı "
                                     "aktarılmış sayıldı")
                          .arg(found.records + found.outside + found.faulty);
    report.finish(RunLog::done());
    return report;
}

void leaveIdleAfterGivingUp(DeviceSession& session) {
    // A terminal that was given up for its pace gets one short window on the new link, not
    // another whole one.
    IDevice& device = session.device();
    const int window = device.AnswerRateWindowMs;
    device.AnswerRateWindowMs = std::min(window, IdleWindowMs);
    try {
        if (session.connection().OpenConnection(device)) {
            DeviceWork work;
            EndDeviceWork(session, work, nullptr);
        }
    } catch (const DeviceError&) {
        // The terminal stays busy; nothing more can be done over this link.
    }
    device.AnswerRateWindowMs = window;
    session.connection().CloseConnection();
}

// What a turn carries from its read to its end.
struct TerminalTurn::Work {
    DeviceWork stretch;  // between its busy and its idle status
    ByteVector lastRead; // the answer of the latest read
    ByteVector answer;   // the records as they came, walked in place
    Layout layout = Layout::ByTime;
    int received = 0;
    bool busy = false;
    QString identity;
    DeliveryMark mark; // as read before the run
    bool renumbered = false;
    bool clockSettable = false;
    std::exception_ptr error; // why the terminal broke off
    Delivered delivered;      // what the lines of the first read gave
};

TerminalTurn::TerminalTurn(const TurnSetup& setup, DeviceSession& session, TurnReporting& reporting,
                           const QString& rowId, const QString& name, const QString& label)
    : setup_(setup), session_(session), reporting_(reporting), rowId_(rowId), label_(label),
      work_(std::make_unique<Work>()) {
    report_.log.started = QDateTime::currentDateTime();
    report_.log.terminalId = rowId;
    report_.log.terminal = name;
}

TerminalTurn::~TerminalTurn() = default;

int TerminalTurn::received() const {
    return work_->received;
}

bool TerminalTurn::busy() const {
    return work_->busy;
}

void TerminalTurn::read(bool connected, Progress& progress) {
    Work& w = *work_;
    if (session_.isOpen()) {
        const IDevice& device = session_.device();
        report_.address =
            device.ConnectionKind == connection::Tcp
                ? device.IpAddress + QLatin1Char(':') + QString::number(device.NetworkPort)
                : device.SerialPortName;
    }
    if (!connected) {
        state_ = State::NotConnected;
        report_.log.cause = openFailureCause(session_);
        return;
    }
    try {
        if (!BeginDeviceWork(session_, w.stretch, reporting_.prompt())) {
            state_ = State::BusyRefused;
            return;
        }
        w.busy = true;
        // Who the terminal is: its history is kept under its serial number. An answer that is
        // refused or cannot be read leaves it known by its row.
        TerminalInfo info;
        try {
            if (attendanceTerminal(session_)->terminalInfo(info) && info.serial)
                report_.log.serial = *info.serial;
        } catch (const DeviceError&) {
            if (!session_.isOpen())
                throw;
        }
        w.identity = report_.log.serial.isEmpty() ? rowIdentity(rowId_) : report_.log.serial;
        const QString before = setup_.rowTerminals.value(rowId_);
        if (!before.isEmpty() && before != w.identity)
            report_.log.note =
                QStringLiteral("Bu satır artık başka bir terminale ulaşıyor (%1, önceki %2); "
                               "kayıtları kendi geçmişiyle aktarılır")
                    .arg(w.identity, before);
        w.mark = setup_.marks.value(w.identity);
        report_.computerClock = QDateTime::currentDateTime();
        const ClockReading clock = readClock(session_);
        report_.clock = clock.time;
        report_.clockProblem = clock.problem;
        w.clockSettable = clock.settable;
        readRecords(progress);
    } catch (const DeviceError& e) {
        if (!reporting_.failsAlone() || e.kind() == DeviceError::Kind::BadDefinition)
            throw;
        brokeOff(e);
    }
}

void TerminalTurn::brokeOff(const std::exception& error) {
    state_ = State::BrokeOff;
    work_->error = std::current_exception();
    report_.log.cause = failureCause(error);
}

namespace {

// Reads the records after position from, checks the answer whole and counts it (-1: refused).
// keyThere: the key of the record at position keyAt, when the answer holds it.
int readByPosition(AttendanceTerminal& terminal, std::uint64_t from, DeviceWork& work,
                   ByteVector& answer, std::uint64_t keyAt, ByteVector& keyThere,
                   std::uint64_t& nextPosition) {
    if (!terminal.readRecordsAfter(work, from, answer))
        return -1;
    wire::RecordReader reader(answer, Layout::Positioned);
    nextPosition = reader.nextPosition();
    wire::RecordView record;
    int count = 0;
    while (reader.next(record)) {
        if (record.position <= from)
            wire::Reader::fail("a record at or before the position asked for");
        if (record.position == keyAt)
            keyThere = recordKey(record);
        ++count;
    }
    return count;
}

} // namespace

void TerminalTurn::readRecords(Progress& progress) {
    Work& w = *work_;
    const std::unique_ptr<AttendanceTerminal> terminal = attendanceTerminal(session_);
    terminal->setProgressHandler(
        [&progress](qint64 done, qint64 total) { progress.step(done, total); });
    struct ResetHandler {
        AttendanceTerminal& terminal;
        ~ResetHandler() { terminal.setProgressHandler({}); }
    } reset{*terminal};
    int count = 0;
    if (setup_.exact()) {
        // The read starts at the last record delivered: it shows whether the terminal still
        // numbers its records as it did.
        const std::uint64_t last = w.mark.position;
        ByteVector keyThere;
        std::uint64_t next = 0;
        count = readByPosition(*terminal, last > 0 ? last - 1 : 0, w.stretch, w.lastRead, last,
                               keyThere, next);
        w.renumbered = count >= 0 && last > 0 &&
                       (next <= last || (!keyThere.empty() && keyThere != w.mark.positionKey));
        if (w.renumbered) {
            count = readByPosition(*terminal, 0, w.stretch, w.lastRead, 0, keyThere, next);
            report_.log.note = QStringLiteral("Terminal kayıtlarını yeniden numaralamış; "
                                              "kayıtlarının hepsi yeniden okundu");
        }
        w.layout = Layout::Positioned;
    } else {
        const ReadRange range = ReadRange::attendance(setup_.today);
        count = -1;
        if (terminal->readRecordsByDates(w.stretch, range.start, range.end, w.lastRead)) {
            wire::RecordReader reader(w.lastRead);
            wire::RecordView record;
            count = 0;
            while (reader.next(record))
                ++count;
        }
        w.layout = Layout::ByTime;
    }
    w.received = std::max(0, count);
    report_.log.recordsRead = w.received;
    if (count > 0)
        w.answer.swap(w.lastRead);
    // An empty answer says what a refusal says: nothing to take from this terminal.
    state_ = count > 0 ? State::Read : State::NoData;
}

ReadRange ReadRange::attendance(const QDate& today) {
    return {AttendanceStart, today};
}

namespace {

// The plan of lines for a run's records: the format, the address, the range.
DeliveryPlan linePlan(const TurnSetup& setup, DeviceSession& session, const QString& label) {
    DeliveryPlan plan;
    LineRoute& route = plan.route;
    route.format = setup.options.dorvak ? RecordLineFormatter::Format::Dorvak
                                        : RecordLineFormatter::Format::Normal;
    route.ip = session.sessionIp();
    route.blanksBeforeIp = setup.blanksBeforeIp;
    route.dateSeparator = setup.formats.dateSeparator;
    route.timeSeparator = setup.formats.timeSeparator;
    route.label = label;
    route.rangeFirst = startOfDay(AttendanceStart);
    route.rangeEnd = startOfDay(setup.today.addDays(1));
    return plan;
}

void addLines(LineSink& sink, const QString& label, const QStringList& texts) {
    for (const QString& text : texts)
        sink.addLine(label + QLatin1Char(' ') + text);
}

// The lines about records kept apart: those dated outside the range only when the terminal
// sent them to a read by dates (elsewhere they are expected).
void reportApart(LineSink& sink, const QString& label, const Delivered& d, bool outsideAsked) {
    if (d.outside > 0 && outsideAsked)
        sink.addLine(QStringLiteral("%1 %2 kayıt istenen tarihlerin dışında; "
                                    "yedek_selvanor/tarih_disi.txt dosyasına yazıldı")
                         .arg(label)
                         .arg(d.outside));
    if (d.faulty > 0)
        sink.addLine(QStringLiteral("%1 %2 hatalı kayıt yedek_selvanor/hatali_kayit.txt "
                                    "dosyasına ayrıldı; ilki: %3")
                         .arg(label)
                         .arg(d.faulty)
                         .arg(d.firstFault));
}

} // namespace

void TerminalTurn::write(RecordFiles& files, DeliveredRecords* books) {
    Work& w = *work_;
    DeliveryPlan plan = linePlan(setup_, session_, label_);
    if (!setup_.exact()) {
        addLines(reporting_.notes(), label_, files.lock());
        w.delivered = appendPlanned(plan, w.answer, w.layout, files, &reporting_.recordLines());
        files.unlock();
        reportApart(reporting_.notes(), label_, w.delivered, true);
        report_.log.linesAppended = w.delivered.records;
        // Such a run appends every record again: its punches count once per day at most; a
        // run that clears counts them by position when it clears.
        if (books && !setup_.options.veriSil) {
            DeliveryUpdate update;
            update.terminal = w.identity;
            update.rowId = rowId_;
            update.atLeast = w.delivered.days;
            update.linesAppended = w.delivered.records;
            books->markDelivered(update);
        }
        return;
    }
    // A note another run left is taken care of before this terminal's lines go out.
    recoverPending(*books, {});
    files.lockOnly();
    addLines(reporting_.notes(), label_, files.endFragments());
    // Under the lock: what another run delivered meanwhile is seen.
    const DeliveryMark fresh = books->mark(w.identity);
    plan.terminal = w.identity;
    plan.rowId = rowId_;
    plan.name = report_.log.terminal;
    plan.renumbered = w.renumbered;
    plan.deliveredThrough = w.renumbered ? 0 : fresh.position;
    plan.counted = w.renumbered ? 0 : fresh.counted;
    if (plan.deliveredThrough == 0 && !w.renumbered) {
        // The first run of a row that kept keys under an earlier release: what they name was
        // delivered.
        LegacyKeys legacy = books->legacyKeys(rowId_, w.identity);
        plan.dropLegacy = !legacy.empty();
        wire::RecordReader reader(w.answer, Layout::Positioned);
        wire::RecordView record;
        while (!legacy.empty() && reader.next(record)) {
            if (legacy.take(record))
                plan.dropped.push_back(record.position);
        }
    }
    plan.paths = files.paths();
    plan.offsets = files.sizes();
    files.checkWritable();
    const qint64 pending = books->notePending(w.identity, plan.encode(), w.answer);
    w.delivered = appendPlanned(plan, w.answer, w.layout, files, &reporting_.recordLines());
    books->markDelivered(deliveryUpdate(plan, w.delivered, pending));
    files.unlock();
    reportApart(reporting_.notes(), label_, w.delivered, false);
    report_.log.linesAppended = w.delivered.records;
}

bool TerminalTurn::clear(RecordFiles& files, DeliveredRecords* books) {
    Work& w = *work_;
    if (!BeginDeviceWork(session_, w.stretch, nullptr))
        return false;
    const std::unique_ptr<AttendanceTerminal> terminal = attendanceTerminal(session_);
    std::uint64_t through = w.delivered.lastPosition;
    int cleared = w.received;
    if (!setup_.exact()) {
        // The clear removes what the terminal holds: look at all of it first, whatever the
        // dates, and keep on disk what the read by dates did not bring.
        ByteVector key;
        std::uint64_t next = 0;
        const int checked = readByPosition(*terminal, 0, w.stretch, w.lastRead, 0, key, next);
        if (checked < 0) {
            reporting_.clearRefused();
            return false;
        }
        DeliveryPlan plan = linePlan(setup_, session_, label_);
        if (books)
            plan.counted = books->mark(w.identity).counted;
        PunchCounts first = countPunches(w.answer, Layout::ByTime);
        DayCounts days;
        wire::RecordReader reader(w.lastRead, Layout::Positioned);
        wire::RecordView record;
        while (reader.next(record)) {
            QString reason;
            // Every record cleared was delivered by this run: it counts once by position.
            if (record.position > plan.counted &&
                plan.route.route(record, reason) == LineRoute::To::Records)
                ++days[recordDay(record.seconds)];
            const auto it = first.find(record);
            if (it != first.end() && it->second > 0) {
                --it->second;
                plan.dropped.push_back(record.position);
            }
            through = record.position;
        }
        first.clear();
        addLines(reporting_.notes(), label_, files.lock());
        const Delivered found =
            appendPlanned(plan, w.lastRead, Layout::Positioned, files, &reporting_.recordLines());
        files.unlock();
        reportApart(reporting_.notes(), label_, found, false);
        report_.log.linesAppended += found.records;
        if (books) {
            DeliveryUpdate update;
            update.terminal = w.identity;
            update.rowId = rowId_;
            update.counted = through;
            update.added = days;
            update.linesAppended = report_.log.linesAppended;
            books->markDelivered(update);
        }
        cleared = checked;
    }
    // Exactly what was read and is on disk: a punch made since has a higher position and stays.
    if (!terminal->clearRecordsThrough(through)) {
        reporting_.clearRefused();
        return false;
    }
    report_.log.recordsCleared = cleared;
    return true;
}

void TerminalTurn::endWork() {
    // The clock is set, when asked, before the terminal is left idle; a clock that could not
    // be read at all is set whatever the limit.
    const std::optional<qint64> ahead = report_.clockAhead();
    if (setup_.clockLimit &&
        (work_->clockSettable || (ahead && std::abs(*ahead) > *setup_.clockLimit)))
        report_.clockSet = setTerminalClock(session_);
    work_->busy = false;
    if (!EndDeviceWork(session_, work_->stretch, reporting_.prompt()) &&
        report_.log.cause.isEmpty())
        report_.log.cause = idleRefusedCause();
}

void TerminalTurn::finish(RecordFiles& files, DeliveredRecords* books, Progress& progress) {
    Work& w = *work_;
    switch (state_) {
    case State::NotConnected:
        reporting_.notConnected(label_);
        report_.finish(RunLog::failed(), report_.log.cause);
        return;
    case State::BusyRefused:
        report_.finish(RunLog::failed(), busyRefusedCause());
        return;
    case State::BrokeOff:
        break;
    case State::NoData:
        reporting_.noData(label_);
        if (books && setup_.exact()) {
            DeliveryUpdate update;
            update.terminal = w.identity;
            update.rowId = rowId_;
            books->markDelivered(update);
        }
        endWork();
        report_.finish(report_.log.cause.isEmpty() ? RunLog::noData() : RunLog::failed(),
                       report_.log.cause);
        return;
    case State::Read:
        try {
            write(files, books);
            progress.step(w.received, w.received);
            const bool cleared = !setup_.options.veriSil || clear(files, books);
            if (!cleared)
                report_.log.cause = clearRefusedCause();
            w.answer = ByteVector(); // on disk: freed before the next terminal
            endWork();
            report_.finish(report_.log.cause.isEmpty() ? RunLog::done() : RunLog::failed(),
                           report_.log.cause);
            return;
        } catch (const DeviceError& e) {
            // The lines are on disk; the terminal keeps its records.
            if (!reporting_.failsAlone() || e.kind() == DeviceError::Kind::BadDefinition)
                throw;
            brokeOff(e);
        }
        break;
    }
    // The terminal broke off: what it gave is on disk, nothing more is asked of it but to be
    // idle again, over a new link where the old one is gone.
    try {
        std::rethrow_exception(w.error);
    } catch (const DeviceError& e) {
        if (e.kind() == DeviceError::Kind::TooSlow)
            reporting_.tooSlow(label_);
        else
            reporting_.brokeOff(label_, report_.log.cause);
        if (e.kind() != DeviceError::Kind::Timeout && w.busy)
            leaveIdleAfterGivingUp(session_);
    }
    report_.finish(RunLog::failed(), report_.log.cause);
}

void TerminalTurn::abandon() {
    if (state_ == State::NotConnected)
        return;
    if (state_ == State::BrokeOff) {
        leaveIdleAfterGivingUp(session_);
        return;
    }
    try {
        if (state_ != State::BusyRefused)
            EndDeviceWork(session_, work_->stretch, nullptr);
        session_.CloseSession();
    } catch (const std::exception&) {
        // The stop is what gets reported; this terminal still holds all its records.
    }
}
