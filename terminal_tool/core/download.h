#pragma once
// Downloading a terminal's attendance records into the record files ("Verileri Aktar"), and
// the steps of it that the collection from all terminals shares.

#include "options.h"
#include "record_files.h"
#include "record_line.h"
#include "sdk.h"
#include "terminal_report.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

class DeliveredRecords;
class DeviceSession;
class LogDatabase;
class LineSink;
class Progress;
class Prompt;

// The dates a read asks for.
struct ReadRange {
    QDate start;
    QDate end;

    // 01.01.2010 to today: what the record files receive.
    static ReadRange attendance(const QDate& today);
    // Every date a read request can name, so that a check before clearing sees every record.
    static ReadRange whole();
    // Only new records: from the day given (kept within the attendance range) to today; the
    // attendance range when from is invalid.
    static ReadRange from(const QDate& from, const QDate& today);

    // extraProperty 0, 0; extraData start and end as years since 2000, month, day.
    void writeRequest(ByteVector& extraProperty, ByteVector& extraData) const;
};

// Reading one terminal's records, writing their lines and clearing the terminal. Nothing is
// cleared that is not on disk: before the clear, a read of the whole range finds records the
// first read did not bring (dated outside the range, or made meanwhile) and keeps them too.
class RecordTransfer {
public:
    enum class ClearResult { Cleared, BusyRefused, Refused };

    RecordTransfer(DeviceSession& session, const ReadRange& range, Progress& progress);

    // Writes the request and reads; false when the terminal refused (it holds no records).
    // Throws DeviceError when the link fails.
    bool read(ByteVector& extraProperty, ByteVector& extraData);
    int received() const { return received_; }
    // Lines written by write() and clear(); records the terminal held when it was cleared.
    int appended() const { return appended_; }
    int cleared() const { return cleared_; }

    // Only new records: write() and clear() leave out what the terminal delivered before and
    // mark what they write as delivered once it is on disk, all under the record files' lock
    // (so a window and a scheduled run never both append the same new records).
    void keepOnlyNew(DeliveredRecords& delivered, const QString& terminalId,
                     const std::optional<QDateTime>& terminalClock);

    // Each record's line to memo4, then to the record files; then every file is put on disk.
    void write(RecordFiles& files, const RecordLineFormatter& formatter, LineSink& memo4);

    // After a true read: busy again (refusal skips the clear), the check read, the records it
    // finds on disk (in-range ones in the record files and memo4, others in tarih_disi.txt),
    // then the clear. Refused also when the check read fails.
    ClearResult clear(ByteVector& extraProperty, ByteVector& extraData, RecordFiles& files,
                      const RecordLineFormatter& formatter, LineSink& memo4, const QString& folder);

private:
    // The answer is left in extraData and checked whole, so a malformed one writes nothing.
    bool readRange(const ReadRange& range, ByteVector& extraProperty, ByteVector& extraData,
                   int& count);
    void addLine(RecordFiles& files, const RecordLineFormatter& formatter, LineSink& memo4,
                 const wire::RecordView& record);

    DeviceSession& session_;
    ReadRange range_;
    std::int64_t rangeEnd_; // one past the range's last wall-clock second
    Progress& progress_;
    // The first read's answer as it came: the records are walked from it, never held as
    // objects, so memory does not grow with the log beyond its few bytes per record.
    ByteVector answer_;
    int received_ = 0;
    int appended_ = 0;
    int cleared_ = 0;
    DeliveredRecords* delivered_ = nullptr;
    QString terminalId_;
    std::optional<QDateTime> terminalClock_;
};

// The causes of a terminal's refusals, as the run log and the command line give them.
inline QString busyRefused() {
    return QStringLiteral("Terminal meşgul durumuna geçmeyi reddetti");
}
inline QString clearRefused() {
    return QStringLiteral("Terminal kayıtların silinmesini reddetti");
}

// Sets the terminal's clock to the computer's when the report's reading was off by more than
// limitSecs (never without a limit).
void syncClockIfOff(DeviceSession& session, TerminalReport& report,
                    const std::optional<int>& limitSecs);

// "Verileri Aktar" on the connected terminal.
class AttendanceDownload {
public:
    // Sets the process-wide text formats and fixes the dates; runs on the caller's thread.
    AttendanceDownload(DeviceSession& session, const QString& folder, const Options& options,
                       const QDate& today = QDate::currentDate());

    // After the download, set the terminal's clock when it is off by more than seconds.
    void setClockLimit(int seconds) { clockLimit_ = seconds; }

    // Empties memo4, writes the lines to it and to the record files, clears when asked and
    // shows the messages; then adds the terminal's row to the run log in Log.db (a Log.db that
    // cannot be written stops only a download of new records, before anything is read). Returns
    // the number of records received. A record file or link failure ends the download after its
    // final step and propagates.
    int run(Prompt& prompt, LineSink& memo4, Progress& progress);
    // After run: false when the terminal refused the busy status, the clearing or the idle
    // status (a terminal without records is no failure).
    bool succeeded() const { return !refused_; }
    // After run: what the run log received.
    const TerminalReport& report() const { return report_; }

private:
    // Steps 4 to 10; received and busy tell the caller how far they got.
    // log: none when it cannot be written and only new records are not asked for.
    void transfer(LogDatabase* log, Prompt& prompt, LineSink& memo4, Progress& progress,
                  int& received, bool& busy);
    static void finish(Prompt& prompt, int received);

    DeviceSession& session_;
    QString folder_;
    Options options_;
    QDate today_;
    TextFormats formats_;
    std::optional<int> clockLimit_;
    bool refused_ = false;
    TerminalReport report_;
};
