#include "download.h"

#include "device_session.h"
#include "prompt.h"

#include <QDir>
#include <QStringList>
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
    : session_(session), range_(range), rangeFirst_(startOfDay(range.start)),
      rangeEnd_(startOfDay(range.end.addDays(1))), progress_(progress) {}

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
    const qint64 total = received_;
    qint64 done = 0;
    wire::RecordReader reader(answer_);
    wire::RecordView record;
    while (reader.next(record)) {
        addLine(files, formatter, memo4, record);
        if (++done % LineBatchForProgress == 0)
            progress_.step(done, total);
    }
    files.sync();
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
    wire::RecordReader written(answer_);
    wire::RecordView next;
    bool haveWritten = written.next(next);
    std::vector<wire::RecordView> sameSecond; // the first answer's punches of that second
    std::vector<bool> matched;
    std::optional<std::int64_t> at;
    QStringList outside;
    files.lock();
    wire::RecordReader all(extraData);
    wire::RecordView record;
    while (all.next(record)) {
        if (at != record.seconds) {
            at = record.seconds;
            sameSecond.clear();
            while (haveWritten && next.seconds < record.seconds)
                haveWritten = written.next(next);
            while (haveWritten && next.seconds == record.seconds) {
                sameSecond.push_back(next);
                haveWritten = written.next(next);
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
        if (record.seconds >= rangeFirst_ && record.seconds < rangeEnd_) {
            addLine(files, formatter, memo4, record);
        } else {
            QByteArray line;
            formatter.appendLine(line, record);
            line.chop(2);
            outside << QString::fromUtf8(line);
        }
    }
    files.sync();
    files.unlock();
    if (!outside.isEmpty())
        appendOutOfRangeLines(folder, outside);
    return session_.connection().SetDeviceData(ReadRecordsCode, extraProperty, session_.device(),
                                               extraData)
               ? ClearResult::Cleared
               : ClearResult::Refused;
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
    int received = 0;
    bool busy = false;
    try {
        transfer(prompt, memo4, progress, received, busy);
    } catch (const RecordFileError&) {
        // A terminal left busy may refuse its users' punches; the link itself is fine here.
        if (busy) {
            ByteVector extraProperty = NewByteVector(2);
            try {
                session_.EndDeviceWork(extraProperty, nullptr);
            } catch (const DeviceError&) {
            }
        }
        finish(prompt, received);
        throw;
    } catch (...) {
        finish(prompt, received);
        throw;
    }
    finish(prompt, received);
    return received;
}

void AttendanceDownload::transfer(Prompt& prompt, LineSink& memo4, Progress& progress,
                                  int& received, bool& busy) {
    RecordFiles files(folder_, options_.veriDosya2, today_);
    ByteVector extraProperty = NewByteVector(2);
    ByteVector extraData = NewByteVector(6);
    if (!session_.BeginDeviceWork(extraProperty, &prompt)) {
        refused_ = true;
        return;
    }
    busy = true;
    RecordTransfer transfer(session_, ReadRange::attendance(today_), progress);
    const bool readOk = transfer.read(extraProperty, extraData);
    received = transfer.received();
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
        }
    } else {
        prompt.message(QStringLiteral("Cihazdan alınacak veri yok."));
    }
    busy = false;
    if (!session_.EndDeviceWork(extraProperty, &prompt))
        refused_ = true;
}

// The final step: the record files are closed by then; this message comes before any error.
void AttendanceDownload::finish(Prompt& prompt, int received) {
    if (received > 0)
        prompt.message(QStringLiteral("cihazdan veriler alındı"));
}
