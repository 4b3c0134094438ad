#pragma once
// Collection from all terminals ("Bağlanıp Verileri Aktar"): every terminal of the list in
// turn (terminal_turn.h), its records appended to the record files, problems listed per
// terminal in Memo3. A terminal that fails, whatever it sends, fails alone; a record file that
// cannot be written, or a row that cannot make a device, stops the run.

#include "options.h"
#include "record_files.h"
#include "record_line.h"
#include "sdk.h"
#include "terminal_report.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class DeviceSession;
class LineSink;
class Progress;
struct TerminalRecord;
struct TurnSetup;

struct CollectionResult {
    int terminals = 0; // rows in the list
    int visited = 0;   // rows whose turn came
    int failed = 0;    // visited rows not connected, that refused the busy status or broke off
    bool cancelled = false;
};

class CollectionRun {
public:
    // Called as a row's turn begins (index from 0), on the thread of the run.
    using RowStarted = std::function<void(int index, int total, const TerminalRecord& row)>;
    // Called as a row's turn ends, however it ended, with what the run log received.
    using RowReported = std::function<void(const TerminalReport& report)>;

    // Fixes the dates and the line formats for the whole run. folder holds Data.db, the record
    // files and yedek_selvanor.
    CollectionRun(const QString& folder, const Options& options,
                  const QDate& today = QDate::currentDate(),
                  const TextFormats& formats = recordTextFormats());
    ~CollectionRun();

    // After each terminal's download, set its clock when it is off by more than seconds (or
    // cannot be read at all).
    void setClockLimit(int seconds) { clockLimit_ = seconds; }
    void setRowReported(const RowReported& reported) { rowReported_ = reported; }

    // Reads the terminal list on a connection of its own and visits every row in list order
    // with session; each row's turn adds a row to the run log of Log.db. A row's turn first
    // reads progress.cancelled() (the moment a cancel press is noticed) and the next turn starts
    // only if it was not, so a press during terminal k stops the run after terminal k+1. A record
    // file that cannot be written or a row that cannot be read stops the run and propagates; that
    // terminal is not cleared. A terminal that breaks off gets a Memo3 line and the run goes on.
    CollectionResult run(DeviceSession& session, LineSink& memo3, LineSink& memo4,
                         Progress& progress, const RowStarted& rowStarted = {});

    // The same run talking to up to workers terminals at once, each on a session of its own:
    // connecting, the busy status and the read run ahead (at most 4 x workers rows); writing,
    // clearing, the idle status and closing follow in list order on the calling thread. The record
    // files and Memo3 receive exactly what run() gives them, in the same order, and nothing is
    // cleared before its lines are on disk. Terminals read ahead of a stop are set idle and closed
    // uncleared.
    CollectionResult runParallel(int workers, LineSink& memo3, LineSink& memo4, Progress& progress,
                                 const RowStarted& rowStarted = {});

    // The least pace of every terminal's answers (DeviceSession::setAnswerPace); a terminal
    // whose answers come more slowly is skipped with a Memo3 line.
    void setAnswerPace(int minBytesPerSecond, int windowMs);

    // The name a row has in Memo3: the address of a TCP/IP terminal, otherwise the row's name
    // (its port when it has none), so every line tells which terminal it is about. Control
    // characters of a name are escaped.
    static QString label(const TerminalRecord& row);

private:
    struct Books;
    struct Run;
    // Opens Log.db on the run's thread, reads the terminal list and the marks, and takes care
    // of deliveries that an earlier run left unmarked.
    QList<TerminalRecord> start(LineSink& memo3, LineSink& memo4, TurnSetup& setup);
    // The record files of a row's turn; for a run of new records, checked writable with Log.db
    // before the terminal is read.
    std::unique_ptr<RecordFiles> openFiles(bool check);
    // The turn's row in the run log, and to whoever listens.
    void record(TerminalReport& report);

    QString folder_;
    Options options_;
    QDate today_;
    TextFormats formats_;
    int minAnswerRate_ = IDevice{}.MinAnswerRate;
    int answerRateWindowMs_ = IDevice{}.AnswerRateWindowMs;
    std::optional<int> clockLimit_;
    RowReported rowReported_;
    std::unique_ptr<Books> books_; // none when Log.db cannot be written and is not needed
    QString logError_;             // why
};
