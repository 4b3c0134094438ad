#include "download.h"

#include "clock.h"
#include "delivered_records.h"
#include "device_error.h"
#include "log_database.h"
#include "prompt.h"
#include "protocol_codes.h"
#include "record_check.h"
#include "terminal_session.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

constexpr int LineBatchForProgress = 4096;

std::int64_t startOfDay(const QDate& date) {
    return wire::wallSeconds(QDateTime(date, QTime(0, 0)));
}

} // namespace

ReadRange ReadRange::attendance(const QDate& today) {
    return {QDate::fromString(QStringLiteral("01.01.2010"), QStringLiteral("dd.MM.yyyy")), today};
}

ReadRange ReadRange::whole() {
    return {QDate(2000, 1, 1), QDate(2255, 12, 31), true};
}

ReadRange ReadRange::from(const QDate& from, const QDate& today) {
    ReadRange range = attendance(today);
    if (from.isValid())
        range.start = std::clamp(from, range.start, today);
    return range;
}

void ReadRange::writeRequest(ByteVector& extraProperty, ByteVector& extraData) const {
    PutByte(extraProperty, 0, wholeLog ? device_data::WholeLog : 0);
    PutByte(extraProperty, 1, 0);
    if (wholeLog) {
        extraData = NewByteVector(6);
        return;
    }
    PutByte(extraData, 0, start.year() - 2000);
    PutByte(extraData, 1, start.month());
    PutByte(extraData, 2, start.day());
    PutByte(extraData, 3, end.year() - 2000);
    PutByte(extraData, 4, end.month());
    PutByte(extraData, 5, end.day());
}

RecordTransfer::RecordTransfer(DeviceSession& session, const ReadRange& range, Progress& progress,
                               const QString& folder, const QString& label)
    : session_(session), range_(range), rangeFirst_(startOfDay(range.start)),
      rangeEnd_(startOfDay(range.end.addDays(1))), progress_(progress), folder_(folder),
      label_(label) {}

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
    if (!connection.GetDeviceData(device_data::Records, extraProperty, session_.device(),
                                  extraData))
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

bool RecordTransfer::addLine(RecordFiles& files, const RecordLineFormatter& formatter,
                             LineSink& memo4, const wire::RecordView& record, std::int64_t first,
                             Apart& apart) {
    // The terminal's fields are checked as they arrive; what a line cannot hold is set apart.
    const QString fault = recordFault(record);
    if (!fault.isEmpty()) {
        if (apart.faulty.isEmpty())
            apart.firstFault = faultText(fault, record);
        apart.faulty << faultyRecordLine(label_, fault, record);
        return false;
    }
    // Dates not asked for must not pass for attendance.
    if (record.seconds < first || record.seconds >= rangeEnd_) {
        QByteArray line;
        formatter.appendLine(line, record);
        line.chop(2);
        apart.outside << QString::fromUtf8(line);
        return false;
    }
    QByteArray& lines = files.lines();
    const qsizetype at = lines.size();
    formatter.appendLine(lines, record);
    if (memo4.keepsLines())
        memo4.addLine(QString::fromUtf8(lines.constData() + at, lines.size() - at - 2));
    files.linesAdded();
    return true;
}

void RecordTransfer::reportEnded(const QStringList& ended, LineSink& report) const {
    for (const QString& text : ended)
        report.addLine(label_ + QLatin1Char(' ') + text);
}

void RecordTransfer::keepApart(const Apart& apart, bool reportOutside, LineSink& report) const {
    if (!apart.outside.isEmpty()) {
        reportEnded(appendOutOfRangeLines(folder_, apart.outside), report);
        if (reportOutside)
            report.addLine(QStringLiteral("%1 %2 kayıt istenen tarihlerin dışında; "
                                          "yedek_selvanor/tarih_disi.txt dosyasına yazıldı")
                               .arg(label_)
                               .arg(apart.outside.size()));
    }
    if (!apart.faulty.isEmpty()) {
        reportEnded(appendFaultyRecordLines(folder_, apart.faulty), report);
        report.addLine(QStringLiteral("%1 %2 hatalı kayıt yedek_selvanor/hatali_kayit.txt "
                                      "dosyasına ayrıldı; ilki: %3")
                           .arg(label_)
                           .arg(apart.faulty.size())
                           .arg(apart.firstFault));
    }
}

void RecordTransfer::write(RecordFiles& files, const RecordLineFormatter& formatter,
                           LineSink& memo4, LineSink& report) {
    reportEnded(files.lock(), report);
    DeliveredSet before;
    NewlyDelivered written;
    if (delivered_)
        before = delivered_->delivered(terminalId_, range_.start, range_.end);
    const qint64 total = received_;
    qint64 done = 0;
    Apart apart;
    wire::RecordReader reader(answer_);
    wire::RecordView record;
    while (reader.next(record)) {
        if (delivered_) {
            if (before.take(record))
                continue;
            written.add(record);
        }
        if (addLine(files, formatter, memo4, record, rangeFirst_, apart))
            ++appended_;
        if (++done % LineBatchForProgress == 0)
            progress_.step(done, total);
    }
    files.sync();
    keepApart(apart, true, report);
    if (delivered_)
        delivered_->markDelivered(terminalId_, written, terminalClock_);
    files.unlock();
    progress_.step(total, total);
}

RecordTransfer::ClearResult RecordTransfer::clear(ByteVector& extraProperty, ByteVector& extraData,
                                                  RecordFiles& files,
                                                  const RecordLineFormatter& formatter,
                                                  LineSink& memo4, LineSink& report) {
    if (!BeginDeviceWork(session_, extraProperty, nullptr))
        return ClearResult::BusyRefused;
    // The clear removes the records the terminal holds: look at all of them first, whatever
    // their dates.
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
    Apart apart;
    reportEnded(files.lock(), report);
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
        if (addLine(files, formatter, memo4, record, attendanceFirst, apart))
            ++appended_;
    }
    files.sync();
    // Records outside the range are expected here (that is what this read is for).
    keepApart(apart, false, report);
    if (delivered_)
        delivered_->markDelivered(terminalId_, written, terminalClock_);
    files.unlock();
    // The clear names how many records were checked instead of echoing them: the request stays
    // a few bytes for any log, and a punch made since the check read is not removed.
    PutByte(extraProperty, 0, device_data::WholeLog);
    PutByte(extraProperty, 1, 0);
    extraData = TDeviceTools::ValueToBytes(QString::number(checked), 3);
    if (!session_.connection().SetDeviceData(device_data::Records, extraProperty, session_.device(),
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

void leaveIdleAfterGivingUp(DeviceSession& session) {
    try {
        if (connectDevice(session.connection(), session.device()) > 0) {
            ByteVector extraProperty = NewByteVector(2);
            EndDeviceWork(session, extraProperty, nullptr);
        }
    } catch (const DeviceError&) {
        // The terminal stays busy; nothing more can be done over this link.
    }
    session.connection().CloseConnection();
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
                EndDeviceWork(session_, extraProperty, nullptr);
            } catch (const DeviceError&) {
            }
        }
        // An answer given up for its pace closed the link; a new one sets the terminal idle.
        const auto* device = dynamic_cast<const DeviceError*>(&e);
        if (busy && device && device->kind() == DeviceError::Kind::TooSlow)
            leaveIdleAfterGivingUp(session_);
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
    if (!BeginDeviceWork(session_, extraProperty, &prompt)) {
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
    RecordTransfer transfer(session_, range, progress, folder_, session_.sessionIp());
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
        transfer.write(files, formatter, memo4, memo4);
        if (options_.veriSil) {
            // A refused busy status skips the clearing without a message, but it is no success.
            const RecordTransfer::ClearResult cleared =
                transfer.clear(extraProperty, extraData, files, formatter, memo4, memo4);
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
    if (!EndDeviceWork(session_, extraProperty, &prompt)) {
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
