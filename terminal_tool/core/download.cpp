#include "download.h"

#include "clock.h"
#include "delivered_records.h"
#include "device_error.h"
#include "device_session.h"
#include "log_database.h"
#include "prompt.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

constexpr int ReadRecordsCode = 13; // GetDeviceData: records; SetDeviceData: clear them all
constexpr int LineBatchForProgress = 4096;

std::int64_t startOfDay(const QDate& date) {
    return wire::wallSeconds(QDateTime(date, QTime(0, 0)));
}

} // namespace

ReadRange ReadRange::attendance(const QDate& today) {
    return {QDate::fromString(QStringLiteral("01.01.2010"), QStringLiteral("dd.MM.yyyy")), today};
}

ReadRange ReadRange::whole() {
    return {QDate(2000, 1, 1), QDate(2255, 12, 31)};
}

ReadRange ReadRange::from(const QDate& from, const QDate& today) {
    ReadRange range = attendance(today);
    if (from.isValid())
        range.start = std::clamp(from, range.start, today);
    return range;
}

void ReadRange::writeRequest(ByteVector& extraProperty, ByteVector& extraData) const {
    PutByte(extraProperty, 0, 0);
    PutByte(extraProperty, 1, 0);
    PutByte(extraData, 0, start.year() - 2000);
    PutByte(extraData, 1, start.month());
    PutByte(extraData, 2, start.day());
    PutByte(extraData, 3, end.year() - 2000);
    PutByte(extraData, 4, end.month());
    PutByte(extraData, 5, end.day());
}

RecordTransfer::RecordTransfer(DeviceSession& session, const ReadRange& range, Progress& progress)
    : session_(session), range_(range), rangeEnd_(startOfDay(range.end.addDays(1))),
      progress_(progress) {}

bool RecordTransfer::readRange(const ReadRange& range, ByteVector& extraProperty,
                               ByteVector& extraData, int& count) {
    range.writeRequest(extraProperty, extraData);
    TDeviceConnection& connection = session_.connection();
    connection.setProgressHandler(
        [this](qint64 done, qint64 total) { progress_.step(done, total); });
    struct ResetHandler {
        TDeviceConnection& connection;
        ~ResetHandler() { connection.setProgressHandler({}); }
    } reset{connection};
    if (!connection.GetDeviceData(ReadRecordsCode, extraProperty, session_.device(), extraData))
        return false;
    wire::RecordReader reader(extraData);
    wire::RecordView record;
    count = 0;
    while (reader.next(record))
        ++count;
    return true;
}

bool RecordTransfer::read(ByteVector& extraProperty, ByteVector& extraData) {
    received_ = 0;
    answer_.clear();
    if (!readRange(range_, extraProperty, extraData, received_))
        return false;
    answer_.swap(extraData);
    // An empty answer says what a refusal says: nothing to take from this terminal.
    return received_ > 0;
}

void RecordTransfer::keepOnlyNew(DeliveredRecords& delivered, const QString& terminalId,
                                 const std::optional<QDateTime>& terminalClock) {
    delivered_ = &delivered;
    terminalId_ = terminalId;
    terminalClock_ = terminalClock;
}

void RecordTransfer::addLine(RecordFiles& files, const RecordLineFormatter& formatter,
                             LineSink& memo4, const wire::RecordView& record) {
    QByteArray& lines = files.lines();
    const qsizetype at = lines.size();
    formatter.appendLine(lines, record);
    if (memo4.keepsLines())
        memo4.addLine(QString::fromUtf8(lines.constData() + at, lines.size() - at - 2));
    files.linesAdded();
}

void RecordTransfer::write(RecordFiles& files, const RecordLineFormatter& formatter,
                           LineSink& memo4) {
    files.lock();
    DeliveredSet before;
    NewlyDelivered written;
    if (delivered_)
        before = delivered_->delivered(terminalId_, range_.start, range_.end);
    const qint64 total = received_;
    qint64 done = 0;
    wire::RecordReader reader(answer_);
    wire::RecordView record;
    while (reader.next(record)) {
        if (delivered_) {
            if (before.take(record))
                continue;
            written.add(record);
        }
        addLine(files, formatter, memo4, record);
        ++appended_;
        if (++done % LineBatchForProgress == 0)
            progress_.step(done, total);
    }
    files.sync();
    if (delivered_)
        delivered_->markDelivered(terminalId_, written, terminalClock_);
    files.unlock();
    progress_.step(total, total);
}

RecordTransfer::ClearResult RecordTransfer::clear(ByteVector& extraProperty, ByteVector& extraData,
                                                  RecordFiles& files,
                                                  const RecordLineFormatter& formatter,
                                                  LineSink& memo4, const QString& folder) {
    if (!session_.BeginDeviceWork(extraProperty, nullptr))
        return ClearResult::BusyRefused;
    // The clear removes every record on the terminal: look at all of them first.
    extraData = NewByteVector(6);
    int checked = 0;
    if (!readRange(ReadRange::whole(), extraProperty, extraData, checked))
        return ClearResult::Refused;
    // Both answers come in time order, so the records already written are found by walking
    // them side by side: each second's punches of the first answer are matched, one for one,
    // against the same second's punches of the check.
    // A read of new records starts late; what the attendance software expects is still every
    // day from 2010 on.
    const std::int64_t attendanceFirst = startOfDay(ReadRange::attendance(range_.end).start);
    wire::RecordReader firstRead(answer_);
    wire::RecordView next;
    bool haveWritten = firstRead.next(next);
    std::vector<wire::RecordView> sameSecond; // the first answer's punches of that second
    std::vector<bool> matched;
    std::optional<std::int64_t> at;
    QStringList outside;
    files.lock();
    // Records the first read did not bring may still have been delivered before (a read of new
    // records starts late): those are left out too.
    DeliveredSet before;
    NewlyDelivered written;
    if (delivered_)
        before =
            delivered_->delivered(terminalId_, ReadRange::whole().start, ReadRange::whole().end);
    wire::RecordReader all(extraData);
    wire::RecordView record;
    while (all.next(record)) {
        if (at != record.seconds) {
            at = record.seconds;
            sameSecond.clear();
            while (haveWritten && next.seconds < record.seconds)
                haveWritten = firstRead.next(next);
            while (haveWritten && next.seconds == record.seconds) {
                sameSecond.push_back(next);
                haveWritten = firstRead.next(next);
            }
            matched.assign(sameSecond.size(), false);
        }
        bool found = false;
        for (std::size_t i = 0; i < sameSecond.size() && !found; ++i) {
            if (!matched[i] && sameSecond[i].samePunch(record)) {
                matched[i] = true;
                found = true;
            }
        }
        if (found)
            continue;
        if (delivered_) {
            if (before.take(record))
                continue;
            written.add(record);
        }
        if (record.seconds >= attendanceFirst && record.seconds < rangeEnd_) {
            addLine(files, formatter, memo4, record);
            ++appended_;
        } else {
            QByteArray line;
            formatter.appendLine(line, record);
            line.chop(2);
            outside << QString::fromUtf8(line);
        }
    }
    files.sync();
    if (!outside.isEmpty())
        appendOutOfRangeLines(folder, outside);
    if (delivered_)
        delivered_->markDelivered(terminalId_, written, terminalClock_);
    files.unlock();
    if (!session_.connection().SetDeviceData(ReadRecordsCode, extraProperty, session_.device(),
                                             extraData))
        return ClearResult::Refused;
    cleared_ = checked;
    return ClearResult::Cleared;
}

void syncClockIfOff(DeviceSession& session, TerminalReport& report,
                    const std::optional<int>& limitSecs) {
    const std::optional<qint64> ahead = report.clockAhead();
    if (limitSecs && ahead && std::abs(*ahead) > *limitSecs)
        report.clockSet = setTerminalClock(session);
}

AttendanceDownload::AttendanceDownload(DeviceSession& session, const QString& folder,
                                       const Options& options, const QDate& today)
    : session_(session), folder_(folder), options_(options), today_(today) {
    applyRecordTextFormats();
    formats_ = processTextFormats();
}

int AttendanceDownload::run(Prompt& prompt, LineSink& memo4, Progress& progress) {
    memo4.clear();
    refused_ = false;
    report_ = {};
    std::optional<LogDatabase> log;
    QString logError;
    try {
        log.emplace(folder_);
    } catch (const std::exception& e) {
        // Needed to tell new records from delivered ones; the run log alone is no reason to
        // leave the records on the terminal.
        if (options_.yeniKayit)
            throw;
        logError = QString::fromUtf8(e.what());
    }
    report_ = TerminalReport::start(session_);
    report_.logError = logError;
    auto recordRun = [&] {
        if (!log)
            return;
        try {
            RunLog(*log).add(report_.log);
        } catch (const std::exception& e) {
            report_.logError = QString::fromUtf8(e.what());
        }
    };
    int received = 0;
    bool busy = false;
    try {
        transfer(log ? &*log : nullptr, prompt, memo4, progress, received, busy);
    } catch (const std::exception& e) {
        report_.finish(RunLog::failed(), failureCause(e));
        recordRun();
        // A terminal left busy may refuse its users' punches; after a record-file error the
        // link itself is fine.
        if (busy && dynamic_cast<const RecordFileError*>(&e)) {
            ByteVector extraProperty = NewByteVector(2);
            try {
                session_.EndDeviceWork(extraProperty, nullptr);
            } catch (const DeviceError&) {
            }
        }
        finish(prompt, received);
        throw;
    }
    recordRun();
    finish(prompt, received);
    return received;
}

void AttendanceDownload::transfer(LogDatabase* log, Prompt& prompt, LineSink& memo4,
                                  Progress& progress, int& received, bool& busy) {
    RecordFiles files(folder_, options_.veriDosya2, today_);
    ByteVector extraProperty = NewByteVector(2);
    ByteVector extraData = NewByteVector(6);
    if (!session_.BeginDeviceWork(extraProperty, &prompt)) {
        refused_ = true;
        report_.finish(RunLog::failed(), busyRefused());
        return;
    }
    busy = true;
    report_.computerClock = QDateTime::currentDateTime();
    report_.clock = readTerminalClock(session_);
    ReadRange range = ReadRange::attendance(today_);
    std::optional<DeliveredRecords> delivered;
    if (options_.yeniKayit) {
        delivered.emplace(*log);
        const QDate from = delivered->marks().value(session_.terminalId()).readFrom(report_.clock);
        range = ReadRange::from(from, today_);
    }
    RecordTransfer transfer(session_, range, progress);
    if (delivered)
        transfer.keepOnlyNew(*delivered, session_.terminalId(), report_.clock);
    const bool readOk = transfer.read(extraProperty, extraData);
    received = transfer.received();
    report_.log.recordsRead = received;
    QString cause;
    if (readOk) {
        const RecordLineFormatter formatter(options_.dorvak ? RecordLineFormatter::Format::Dorvak
                                                            : RecordLineFormatter::Format::Normal,
                                            session_.sessionIp(), 1, formats_);
        transfer.write(files, formatter, memo4);
        if (options_.veriSil) {
            // A refused busy status skips the clearing without a message, but it is no success.
            const RecordTransfer::ClearResult cleared =
                transfer.clear(extraProperty, extraData, files, formatter, memo4, folder_);
            refused_ = cleared != RecordTransfer::ClearResult::Cleared;
            if (cleared == RecordTransfer::ClearResult::Refused)
                prompt.message(QStringLiteral("Clear All Glog: Fail"));
            if (refused_)
                cause = clearRefused();
        }
        report_.log.linesAppended = transfer.appended();
        report_.log.recordsCleared = transfer.cleared();
    } else {
        prompt.message(QStringLiteral("Cihazdan alınacak veri yok."));
    }
    syncClockIfOff(session_, report_, clockLimit_);
    busy = false;
    if (!session_.EndDeviceWork(extraProperty, &prompt)) {
        refused_ = true;
        if (cause.isEmpty())
            cause = QStringLiteral("Terminal boşta durumuna geçmeyi reddetti");
    }
    if (!cause.isEmpty())
        report_.finish(RunLog::failed(), cause);
    else
        report_.finish(readOk ? RunLog::done() : RunLog::noData());
}

// The final step: the record files are closed by then; this message comes before any error.
void AttendanceDownload::finish(Prompt& prompt, int received) {
    if (received > 0)
        prompt.message(QStringLiteral("cihazdan veriler alındı"));
}
