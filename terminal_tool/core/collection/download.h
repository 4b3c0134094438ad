#pragma once
// Downloading the connected terminal's attendance records into the record files ("Verileri
// Aktar"): one terminal's turn (terminal_turn.h) told to the user in message boxes.

#include "options.h"
#include "record_files.h" // RecordFileError, which run() passes on
#include "record_line.h"
#include "terminal_report.h"

#include <QDate>
#include <QString>
#include <optional>

class DeviceSession;
class LineSink;
class Progress;
class Prompt;

class AttendanceDownload {
public:
    // Fixes the dates and the line formats (the caller sets them process-wide where they must
    // stay in force: applyRecordTextFormats).
    AttendanceDownload(DeviceSession& session, const QString& folder, const Options& options,
                       const QDate& today = QDate::currentDate(),
                       const TextFormats& formats = recordTextFormats());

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
    DeviceSession& session_;
    QString folder_;
    Options options_;
    QDate today_;
    TextFormats formats_;
    std::optional<int> clockLimit_;
    bool refused_ = false;
    TerminalReport report_;
};
