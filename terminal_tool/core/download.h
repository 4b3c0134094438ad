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
#include <QStringList>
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
    // The terminal's whole log, whatever the dates (the check read before a clear).
    bool wholeLog = false;

    // 01.01.2010 to today: what the record files receive.
    static ReadRange attendance(const QDate& today);
    // Every record the terminal holds, dated or not within what a date request can name
    // (start and end still span those dates, for what was delivered before).
    static ReadRange whole();
    // Only new records: from the day given (kept within the attendance range) to today; the
    // attendance range when from is invalid.
    static ReadRange from(const QDate& from, const QDate& today);

    // extraProperty 0, 0; extraData start and end as years since 2000, month, day. The whole
    // log: extraProperty 1, 0 and six bytes of 0 (not read).
    void writeRequest(ByteVector& extraProperty, ByteVector& extraData) const;
};

// Reading one terminal's records, writing their lines and clearing the terminal. Nothing is
// cleared that is not on disk: before the clear, a read of the whole log finds records the
// first read did not bring (dated outside the range, or made meanwhile) and keeps them too.
// Records whose fields a line cannot hold (record_check.h) go to yedek_selvanor/hatali_kayit.txt,
// records dated outside the range to yedek_selvanor/tarih_disi.txt; neither reaches the record
// files, and both are on disk before any clear.
class RecordTransfer {
public:
    enum class ClearResult { Cleared, BusyRefused, Refused };

    // folder holds the record files; label names the terminal in hatali_kayit.txt and in the
    // report lines.
    RecordTransfer(DeviceSession& session, const ReadRange& range, Progress& progress,
                   const QString& folder, const QString& label);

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
    // report receives a line for records kept apart and for a record file whose last line had
    // to be ended.
    void write(RecordFiles& files, const RecordLineFormatter& formatter, LineSink& memo4,
               LineSink& report);

    // After a true read: busy again (refusal skips the clear), the check read of the whole
    // log, the records it finds on disk (in-range ones in the record files and memo4, others
    // in tarih_disi.txt or hatali_kayit.txt), then the clear of exactly the records that read
    // counted (a punch made since stays on the terminal). Refused also when the check read
    // fails.
    ClearResult clear(ByteVector& extraProperty, ByteVector& extraData, RecordFiles& files,
                      const RecordLineFormatter& formatter, LineSink& memo4, LineSink& report);

private:
    // The answer is left in extraData and checked whole, so a malformed one writes nothing.
    bool readRange(const ReadRange& range, ByteVector& extraProperty, ByteVector& extraData,
                   int& count);
    // Records kept apart from the record files, gathered while an answer is walked.
    struct Apart {
        QStringList outside; // lines for tarih_disi.txt
        QStringList faulty;  // lines for hatali_kayit.txt
        QString firstFault;  // the reason and number of the first faulty record
    };
    // The record's line into the record files and memo4 (true), or into apart when a line
    // cannot hold it or it is dated before first or after the range.
    bool addLine(RecordFiles& files, const RecordLineFormatter& formatter, LineSink& memo4,
                 const wire::RecordView& record, std::int64_t first, Apart& apart);
    // apart on disk; a report line for each kind (outside ones only when reportOutside).
    void keepApart(const Apart& apart, bool reportOutside, LineSink& report) const;
    void reportEnded(const QStringList& ended, LineSink& report) const;

    DeviceSession& session_;
    ReadRange range_;
    std::int64_t rangeFirst_; // the range's first wall-clock second
    std::int64_t rangeEnd_;   // one past the range's last wall-clock second
    Progress& progress_;
    QString folder_;
    QString label_;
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

// After a link was given up (an answer arriving too slowly) the terminal is still busy and may
// refuse its users' punches: a new link, only to set it idle, where the terminal allows one.
// Failures are not reported; the link is closed afterwards.
void leaveIdleAfterGivingUp(DeviceSession& session);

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
