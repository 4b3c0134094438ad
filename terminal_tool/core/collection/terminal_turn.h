#pragma once
// One terminal's turn, written once for "Verileri Aktar" and for the collection from all
// terminals alike: busy status, who the terminal is, its clock, the read, the lines written and
// marked, the clear, the clock set, the idle status, the report. What the user is told on the
// way is the reporting policy's (TurnReporting): message boxes for the single download, Memo3
// lines for the run over all terminals.
//
// The turn is split where the parallel run hands it from a worker to the writer: read() talks
// to the terminal and touches no database; finish() writes, marks, clears and reports, in list
// order.

#include "delivery_plan.h"
#include "options.h"
#include "record_files.h"
#include "terminal_info.h"
#include "terminal_report.h"
#include "text_formats.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

class DeviceSession;
class LineSink;
class Progress;
class Prompt;

// The days a read by dates asks for.
struct ReadRange {
    QDate start;
    QDate end;

    // 01.01.2010 to today: what the record files receive.
    static ReadRange attendance(const QDate& today);
};

// What the turns of one run share.
struct TurnSetup {
    QString folder; // the record files, yedek_selvanor and Log.db
    Options options;
    QDate today;
    TextFormats formats;
    int blanksBeforeIp = 1; // 1 for a single download, 2 for the collection from all terminals
    std::optional<int> clockLimit; // set the clock when it is off by more than this
    // Read once before the run: every identity's mark and every row's identity.
    QHash<QString, DeliveryMark> marks;
    QHash<QString, QString> rowTerminals;

    // A run that delivers each record once (only new records): positions, plans, marks.
    bool exact() const { return options.yeniKayit; }
};

// How a turn tells what happened: the single download shows message boxes, the collection
// from all terminals writes Memo3 lines and goes on with the next terminal.
class TurnReporting {
public:
    virtual ~TurnReporting() = default;
    // The message boxes of the single download; none for the collection.
    virtual Prompt* prompt() { return nullptr; }
    // The record lines (Memo4) and the lines about a terminal (records kept apart, a record
    // file's last line ended): Memo4 for the single download, Memo3 for the collection.
    virtual LineSink& recordLines() = 0;
    virtual LineSink& notes() = 0;
    // The link could not be made; the terminal gave no records; its answers came too slowly;
    // it broke off (a link or protocol error) and the run goes on without it.
    virtual void notConnected(const QString& label) = 0;
    virtual void noData(const QString& label) = 0;
    virtual void tooSlow(const QString& label) = 0;
    virtual void brokeOff(const QString& label, const QString& cause) = 0;
    // The clear (or its check read) was refused.
    virtual void clearRefused() = 0;
    // Whether an error of the terminal ends only its own turn (the collection) or propagates
    // to the caller (the single download shows it).
    virtual bool failsAlone() const = 0;
};

class TerminalTurn {
public:
    enum class State { NotConnected, BusyRefused, NoData, Read, BrokeOff };

    // row: the terminal's ID, name and the label the lines name it by.
    TerminalTurn(const TurnSetup& setup, DeviceSession& session, TurnReporting& reporting,
                 const QString& rowId, const QString& name, const QString& label);
    ~TerminalTurn();
    TerminalTurn(const TerminalTurn&) = delete;
    TerminalTurn& operator=(const TerminalTurn&) = delete;

    // On the session the caller opened (connected: whether it is): busy status, identity,
    // clock, the records. A terminal's error is kept for finish() when the policy lets it fail
    // alone, and thrown otherwise.
    void read(bool connected, Progress& progress);
    // Lines written (and, for new records, noted before and marked after in books), the clear
    // when asked, the clock set, the idle status, the report; files are the record files of the
    // run (not yet locked). books: none when Log.db is not needed and could not be opened.
    void finish(RecordFiles& files, DeliveredRecords* books, Progress& progress);
    // A terminal read ahead of a stop: told idle and closed with all its records.
    void abandon();

    State state() const { return state_; }
    int received() const;
    // The terminal was set busy and not idle again yet.
    bool busy() const;
    TerminalReport& report() { return report_; }

private:
    struct Work;
    void readRecords(Progress& progress);
    void write(RecordFiles& files, DeliveredRecords* books);
    bool clear(RecordFiles& files, DeliveredRecords* books);
    void endWork();
    void brokeOff(const std::exception& error);

    const TurnSetup& setup_;
    DeviceSession& session_;
    TurnReporting& reporting_;
    QString rowId_;
    QString label_;
    State state_ = State::NotConnected;
    TerminalReport report_;
    std::unique_ptr<Work> work_;
};

// The run log's row for a delivery that a run which ended early left to this one: the lines that
// had reached the files, now marked delivered.
TerminalReport recoveredReport(const DeliveryPlan& plan, const Delivered& found);

// After a link was given up the terminal is still busy and may refuse its users' punches: a
// new link, only to set it idle, where the terminal allows one. Failures are not reported; the
// link is closed afterwards.
void leaveIdleAfterGivingUp(DeviceSession& session);

// The causes of a terminal's refusals, as the run log and the command line give them.
QString busyRefusedCause();
QString clearRefusedCause();
QString idleRefusedCause();
