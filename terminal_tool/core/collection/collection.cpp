#include "collection.h"

#include "delivery_plan.h"
#include "log_database.h"
#include "prompt.h"
#include "read_ahead.h"
#include "run_log.h"
#include "terminal_registry.h"
#include "terminal_session.h"
#include "terminal_turn.h"
#include "text_escape.h"

#include <QDir>
#include <memory>
#include <vector>

namespace {

const QString NotConnected = QStringLiteral("Bağlantı Kurulamadı...");
const QString NoData = QStringLiteral("Cihazdan Alınacak Veri Yok...");
const QString TooSlow = QStringLiteral("Veriler Çok Yavaş Geliyor, Terminal Atlandı...");
const QString BrokeOff = QStringLiteral("Aktarım Yarıda Kaldı, Terminal Atlandı: %1");

// The collection lists what happens in Memo3 and goes on with the next terminal.
class RunReporting : public TurnReporting {
public:
    RunReporting(LineSink& memo3, LineSink& memo4) : memo3_(memo3), memo4_(memo4) {}
    LineSink& recordLines() override { return memo4_; }
    LineSink& notes() override { return memo3_; }
    void notConnected(const QString& label) override { line(label, NotConnected); }
    void noData(const QString& label) override { line(label, NoData); }
    void tooSlow(const QString& label) override { line(label, TooSlow); }
    void brokeOff(const QString& label, const QString& cause) override {
        line(label, BrokeOff.arg(escapeControlCharacters(cause)));
    }
    void clearRefused() override {}
    bool failsAlone() const override { return true; }

private:
    void line(const QString& label, const QString& text) {
        memo3_.addLine(label + QLatin1Char(' ') + text);
    }
    LineSink& memo3_;
    LineSink& memo4_;
};

bool failed(const TerminalTurn& turn) {
    return turn.state() == TerminalTurn::State::NotConnected ||
           turn.state() == TerminalTurn::State::BusyRefused ||
           turn.state() == TerminalTurn::State::BrokeOff;
}

} // namespace

// Log.db, on the run's own thread.
struct CollectionRun::Books {
    explicit Books(const QString& folder) : log(folder), delivered(log), runLog(log) {}
    LogDatabase log;
    DeliveredRecords delivered;
    RunLog runLog;
};

// What one run holds while it goes: Log.db is opened as the run starts and closed as it ends (a
// connection belongs to its thread, and the run object may be destroyed on another).
struct CollectionRun::Run {
    explicit Run(CollectionRun& run) : owner(run) {}
    ~Run() { owner.books_.reset(); }
    CollectionRun& owner;
    TurnSetup setup;
};

CollectionRun::CollectionRun(const QString& folder, const Options& options, const QDate& today,
                             const TextFormats& formats)
    : folder_(folder), options_(options), today_(today), formats_(formats) {}

CollectionRun::~CollectionRun() = default;

void CollectionRun::record(TerminalReport& report) {
    report.logError = logError_;
    if (books_) {
        try {
            books_->runLog.add(report.log);
        } catch (const std::exception& e) {
            // The records are on disk; a full disk under Log.db must not stop the run.
            report.logError = QString::fromUtf8(e.what());
        }
    }
    if (rowReported_)
        rowReported_(report);
}

QString CollectionRun::label(const TerminalRecord& row) {
    if (row.tip == QLatin1String("ethernet"))
        return escapeControlCharacters(row.ip);
    return escapeControlCharacters(row.name.isEmpty() ? row.comPort : row.name);
}

QList<TerminalRecord> CollectionRun::start(LineSink& memo3, LineSink& memo4, TurnSetup& setup) {
    memo4.clear();
    memo3.clear();
    setup.folder = folder_;
    setup.options = options_;
    setup.today = today_;
    setup.formats = formats_;
    setup.blanksBeforeIp = 2;
    setup.clockLimit = clockLimit_;
    const TerminalRegistry registry(QDir(folder_).filePath(QStringLiteral("Data.db")));
    QList<TerminalRecord> rows = registry.list();
    try {
        books_ = std::make_unique<Books>(folder_);
    } catch (const std::exception& e) {
        // Without Log.db new records cannot be told from delivered ones; the run log alone is
        // no reason to leave the records on the terminals.
        if (setup.exact())
            throw;
        logError_ = QString::fromUtf8(e.what());
        return rows;
    }
    if (setup.exact())
        recoverPending(books_->delivered, [this](const DeliveryPlan& plan, const Delivered& d) {
            TerminalReport report = recoveredReport(plan, d);
            record(report);
        });
    setup.marks = books_->delivered.marks();
    setup.rowTerminals = books_->delivered.rowTerminals();
    return rows;
}

std::unique_ptr<RecordFiles> CollectionRun::openFiles(bool check) {
    auto files = std::make_unique<RecordFiles>(folder_, options_.veriDosya2, today_);
    if (check && options_.yeniKayit) {
        // Nothing is read that could not be written and marked: the run says why instead.
        files->checkWritable();
        books_->delivered.checkWritable();
    }
    return files;
}

void CollectionRun::setAnswerPace(int minBytesPerSecond, int windowMs) {
    minAnswerRate_ = minBytesPerSecond;
    answerRateWindowMs_ = windowMs;
}

CollectionResult CollectionRun::run(DeviceSession& session, LineSink& memo3, LineSink& memo4,
                                    Progress& progress, const RowStarted& rowStarted) {
    Run running(*this);
    const QList<TerminalRecord> rows = start(memo3, memo4, running.setup);
    RunReporting reporting(memo3, memo4);
    CollectionResult result;
    result.terminals = static_cast<int>(rows.size());
    bool flagSeen = true;
    for (int i = 0; i < rows.size() && flagSeen; ++i) {
        flagSeen = !progress.cancelled();
        ++result.visited;
        const TerminalRecord& row = rows.at(i);
        if (rowStarted)
            rowStarted(i, result.terminals, row);
        TerminalTurn turn(running.setup, session, reporting, row.id, row.name, label(row));
        turn.report() = TerminalReport::start(row);
        try {
            const std::unique_ptr<RecordFiles> files = openFiles(true);
            session.setAnswerPace(minAnswerRate_, answerRateWindowMs_);
            const bool connected = OpenSession(session, row);
            turn.read(connected, progress);
            turn.finish(*files, books_ ? &books_->delivered : nullptr, progress);
            if (connected)
                session.CloseSession();
        } catch (const std::exception& e) {
            turn.report().finish(RunLog::failed(), failureCause(e));
            record(turn.report());
            throw;
        }
        if (failed(turn))
            ++result.failed;
        record(turn.report());
    }
    result.cancelled = result.visited < result.terminals;
    return result;
}

CollectionResult CollectionRun::runParallel(int workers, LineSink& memo3, LineSink& memo4,
                                            Progress& progress, const RowStarted& rowStarted) {
    Run running(*this);
    const QList<TerminalRecord> rows = start(memo3, memo4, running.setup);
    if (!rows.isEmpty())
        openFiles(true); // once before any terminal is read
    const int count = static_cast<int>(rows.size());
    RunReporting reporting(memo3, memo4);
    struct Slot {
        DeviceSession session;
        std::unique_ptr<TerminalTurn> turn;
        bool connected = false;
        std::exception_ptr error; // a row that could not be read stops the run
    };
    std::vector<Slot> slots(static_cast<std::size_t>(count));
    NullProgress quiet; // several reads at once would make one bar jump; it counts terminals
    // How far reading may run ahead of writing: far enough that terminals which do not answer
    // wait out their time-outs together, near enough to bound the records held in memory.
    ReadAhead ahead(count, std::max(1, std::min(workers, count)), 4 * std::max(1, workers),
                    [&](int index) {
                        Slot& slot = slots[static_cast<std::size_t>(index)];
                        const TerminalRecord& row = rows.at(index);
                        slot.turn = std::make_unique<TerminalTurn>(
                            running.setup, slot.session, reporting, row.id, row.name, label(row));
                        slot.turn->report() = TerminalReport::start(row);
                        try {
                            slot.session.setAnswerPace(minAnswerRate_, answerRateWindowMs_);
                            slot.connected = OpenSession(slot.session, row);
                            slot.turn->read(slot.connected, quiet);
                        } catch (...) {
                            slot.error = std::current_exception();
                        }
                    });
    CollectionResult result;
    result.terminals = count;
    std::exception_ptr failure;
    bool flagSeen = true;
    int i = 0;
    for (; i < count && flagSeen; ++i) {
        flagSeen = !progress.cancelled();
        ++result.visited;
        if (rowStarted)
            rowStarted(i, count, rows.at(i));
        ahead.waitFor(i);
        Slot& slot = slots[static_cast<std::size_t>(i)];
        TerminalTurn& turn = *slot.turn;
        try {
            if (slot.error)
                std::rethrow_exception(slot.error);
            const std::unique_ptr<RecordFiles> files = openFiles(false);
            turn.finish(*files, books_ ? &books_->delivered : nullptr, quiet);
            if (slot.connected)
                slot.session.CloseSession();
            progress.step(i + 1, count);
        } catch (...) {
            failure = std::current_exception();
            turn.report().finish(RunLog::failed(), failureCause(failure));
            record(turn.report());
            ++i; // this terminal keeps its link, as in the sequential run
            break;
        }
        if (failed(turn))
            ++result.failed;
        record(turn.report());
    }
    ahead.stop();
    // Terminals read ahead of a stop: nothing was written or cleared; leave them idle.
    for (int k = i; k < count; ++k) {
        Slot& slot = slots[static_cast<std::size_t>(k)];
        if (slot.turn && !slot.error)
            slot.turn->abandon();
    }
    result.cancelled = result.visited < result.terminals;
    if (failure)
        std::rethrow_exception(failure);
    return result;
}
