#include "collection.h"

#include "clock.h"
#include "log_database.h"
#include "prompt.h"
#include "terminal_registry.h"
#include "terminal_session.h"

#include <QDir>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QString NotConnected = QStringLiteral("Bağlantı Kurulamadı...");
const QString NoData = QStringLiteral("Cihazdan Alınacak Veri Yok...");
const QString TooSlow = QStringLiteral("Veriler Çok Yavaş Geliyor, Terminal Atlandı...");

bool tooSlow(const DeviceError& e) {
    return e.kind() == DeviceError::Kind::TooSlow;
}

} // namespace

// One terminal's visit, split where the parallel run hands it from a worker to the writer.
struct CollectionRun::Turn {
    // TooSlow: the answer came more slowly than any real link brings it; the link is given up.
    enum class State { NotConnected, BusyRefused, NoData, Read, TooSlow };

    DeviceSession* session = nullptr;
    std::unique_ptr<DeviceSession> ownSession; // the parallel run's
    State state = State::NotConnected;
    ByteVector extraProperty = NewByteVector(2);
    ByteVector extraData = NewByteVector(6);
    std::unique_ptr<RecordTransfer> transfer;
    std::exception_ptr error;
    bool ready = false;
    TerminalReport report;
};

// Log.db, on the run's own thread.
struct CollectionRun::Books {
    explicit Books(const QString& folder) : log(folder), delivered(log), runLog(log) {}
    LogDatabase log;
    DeliveredRecords delivered;
    RunLog runLog;
};

// Log.db is opened as the run starts and closed as it ends: a connection belongs to its thread,
// and the run object may be destroyed on another.
struct CollectionRun::BooksClosed {
    std::unique_ptr<Books>& books;
    ~BooksClosed() { books.reset(); }
};

CollectionRun::CollectionRun(const QString& folder, const Options& options, const QDate& today)
    : folder_(folder), options_(options), today_(today) {
    applyRecordTextFormats();
    formats_ = processTextFormats();
}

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

void CollectionRun::recordFailure(Turn& turn, const QString& cause) {
    turn.report.finish(RunLog::failed(), cause);
    record(turn.report);
}

QString CollectionRun::label(const TerminalRecord& row) {
    if (row.tip == QLatin1String("ethernet"))
        return row.ip;
    return row.name.isEmpty() ? row.comPort : row.name;
}

QList<TerminalRecord> CollectionRun::start(LineSink& memo3, LineSink& memo4) {
    memo4.clear();
    memo3.clear();
    const TerminalRegistry registry(QDir(folder_).filePath(QStringLiteral("Data.db")));
    QList<TerminalRecord> rows = registry.list();
    try {
        books_ = std::make_unique<Books>(folder_);
    } catch (const std::exception& e) {
        // Without Log.db new records cannot be told from delivered ones; the run log alone is
        // no reason to leave the records on the terminals.
        if (options_.yeniKayit)
            throw;
        logError_ = QString::fromUtf8(e.what());
    }
    if (options_.yeniKayit)
        marks_ = books_->delivered.marks();
    return rows;
}

void CollectionRun::setAnswerPace(int minBytesPerSecond, int windowMs) {
    minAnswerRate_ = minBytesPerSecond;
    answerRateWindowMs_ = windowMs;
}

void CollectionRun::readTerminal(const TerminalRecord& row, Turn& turn, Progress& progress) const {
    DeviceSession& session = *turn.session;
    session.setAnswerPace(minAnswerRate_, answerRateWindowMs_);
    turn.report = TerminalReport::start(row);
    if (!OpenSession(session, row)) {
        turn.state = Turn::State::NotConnected;
        turn.report.log.cause = openFailureCause(session);
        return;
    }
    if (!BeginDeviceWork(session, turn.extraProperty, nullptr)) {
        turn.state = Turn::State::BusyRefused;
        return;
    }
    turn.report.computerClock = QDateTime::currentDateTime();
    turn.report.clock = readTerminalClock(session);
    const ReadRange range =
        options_.yeniKayit
            ? ReadRange::from(marks_.value(row.id).readFrom(turn.report.clock), today_)
            : ReadRange::attendance(today_);
    turn.transfer = std::make_unique<RecordTransfer>(session, range, progress, folder_, label(row));
    try {
        turn.state = turn.transfer->read(turn.extraProperty, turn.extraData) ? Turn::State::Read
                                                                             : Turn::State::NoData;
    } catch (const DeviceError& e) {
        // Such a terminal would hold the run for ever; the others still get their turn.
        if (!tooSlow(e))
            throw;
        turn.state = Turn::State::TooSlow;
        turn.report.log.cause = failureCause(e);
    }
}

void CollectionRun::finishTerminal(const TerminalRecord& row, Turn& turn, RecordFiles& files,
                                   LineSink& memo3, LineSink& memo4, CollectionResult& result) {
    DeviceSession& session = *turn.session;
    TerminalReport& report = turn.report;
    // An answer too slow to wait for: its link is gone; the terminal is told idle over a new one.
    const auto giveUp = [&] {
        memo3.addLine(label(row) + QLatin1Char(' ') + TooSlow);
        ++result.failed;
        leaveIdleAfterGivingUp(session);
        report.finish(RunLog::failed(), report.log.cause);
    };
    switch (turn.state) {
    case Turn::State::NotConnected:
        memo3.addLine(label(row) + QLatin1Char(' ') + NotConnected);
        ++result.failed;
        recordFailure(turn, report.log.cause);
        return; // no link, nothing to close
    case Turn::State::BusyRefused:
        ++result.failed;
        report.finish(RunLog::failed(), busyRefused());
        break;
    case Turn::State::NoData:
        memo3.addLine(label(row) + QLatin1Char(' ') + NoData);
        syncClockIfOff(session, report, clockLimit_);
        EndDeviceWork(session, turn.extraProperty, nullptr);
        report.finish(RunLog::noData());
        break;
    case Turn::State::Read: {
        RecordTransfer& transfer = *turn.transfer;
        report.log.recordsRead = transfer.received();
        if (options_.yeniKayit)
            transfer.keepOnlyNew(books_->delivered, row.id, report.clock);
        const RecordLineFormatter formatter(options_.dorvak ? RecordLineFormatter::Format::Dorvak
                                                            : RecordLineFormatter::Format::Normal,
                                            session.sessionIp(), 2, formats_);
        transfer.write(files, formatter, memo4, memo3);
        bool cleared = true;
        try {
            cleared = !options_.veriSil ||
                      transfer.clear(turn.extraProperty, turn.extraData, files, formatter, memo4,
                                     memo3) == RecordTransfer::ClearResult::Cleared;
        } catch (const DeviceError& e) {
            // The lines are on disk; the terminal keeps its records uncleared.
            if (!tooSlow(e))
                throw;
            turn.state = Turn::State::TooSlow;
            report.log.cause = failureCause(e);
        }
        report.log.linesAppended = transfer.appended();
        report.log.recordsCleared = transfer.cleared();
        turn.transfer.reset(); // the records are on disk; free them before the next terminal
        if (turn.state == Turn::State::TooSlow) {
            giveUp();
            break;
        }
        syncClockIfOff(session, report, clockLimit_);
        EndDeviceWork(session, turn.extraProperty, nullptr);
        if (cleared)
            report.finish(RunLog::done());
        else
            report.finish(RunLog::failed(), clearRefused());
        break;
    }
    case Turn::State::TooSlow:
        giveUp();
        break;
    }
    session.CloseSession();
    record(report);
}

CollectionResult CollectionRun::run(DeviceSession& session, LineSink& memo3, LineSink& memo4,
                                    Progress& progress, const RowStarted& rowStarted) {
    const QList<TerminalRecord> rows = start(memo3, memo4);
    const BooksClosed booksClosed{books_};
    CollectionResult result;
    result.terminals = static_cast<int>(rows.size());
    bool flagSeen = true;
    for (int i = 0; i < rows.size() && flagSeen; ++i) {
        flagSeen = !progress.cancelled();
        ++result.visited;
        if (rowStarted)
            rowStarted(i, result.terminals, rows.at(i));
        Turn turn;
        turn.session = &session;
        try {
            RecordFiles files(folder_, options_.veriDosya2, today_);
            readTerminal(rows.at(i), turn, progress);
            finishTerminal(rows.at(i), turn, files, memo3, memo4, result);
        } catch (const std::exception& e) {
            if (turn.report.log.started.isNull())
                turn.report = TerminalReport::start(rows.at(i));
            recordFailure(turn, failureCause(e));
            throw;
        }
    }
    result.cancelled = result.visited < result.terminals;
    return result;
}

CollectionResult CollectionRun::runParallel(int workers, LineSink& memo3, LineSink& memo4,
                                            Progress& progress, const RowStarted& rowStarted) {
    const QList<TerminalRecord> rows = start(memo3, memo4);
    const BooksClosed booksClosed{books_};
    const int count = static_cast<int>(rows.size());
    workers = std::max(1, std::min(workers, count));
    std::vector<Turn> turns(static_cast<size_t>(count));
    std::mutex mutex;
    std::condition_variable changed;
    int nextToRead = 0;
    int writing = 0; // the turn the writer is at
    // How far reading may run ahead of writing: far enough that terminals which do not answer
    // wait out their time-outs together, near enough to bound the records held in memory.
    const int lookahead = 4 * workers;
    bool stopped = false; // the writer is done; workers take no new rows
    NullProgress quiet;   // several reads at once would make one bar jump; it counts terminals

    auto work = [&] {
        for (;;) {
            int index;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] {
                    return stopped || nextToRead >= count || nextToRead < writing + lookahead;
                });
                if (stopped || nextToRead >= count)
                    return;
                index = nextToRead++;
            }
            Turn& turn = turns[static_cast<size_t>(index)];
            turn.ownSession = std::make_unique<DeviceSession>();
            turn.session = turn.ownSession.get();
            try {
                readTerminal(rows.at(index), turn, quiet);
            } catch (...) {
                turn.error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                turn.ready = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back(work);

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
        Turn& turn = turns[static_cast<size_t>(i)];
        try {
            {
                std::unique_lock<std::mutex> lock(mutex);
                writing = i;
                changed.notify_all();
                changed.wait(lock, [&] { return turn.ready; });
            }
            if (turn.error)
                std::rethrow_exception(turn.error);
            RecordFiles files(folder_, options_.veriDosya2, today_);
            finishTerminal(rows.at(i), turn, files, memo3, memo4, result);
            progress.step(i + 1, count);
        } catch (...) {
            failure = std::current_exception();
            if (turn.report.log.started.isNull())
                turn.report = TerminalReport::start(rows.at(i));
            recordFailure(turn, failureCause(failure));
            ++i; // this terminal keeps its link, as in the sequential run
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
    }
    changed.notify_all();
    for (std::thread& t : threads)
        t.join();
    // Terminals read ahead of a stop: nothing was written or cleared; leave them idle.
    for (int k = i; k < count; ++k) {
        Turn& turn = turns[static_cast<size_t>(k)];
        if (!turn.session || turn.error || turn.state == Turn::State::NotConnected)
            continue;
        if (turn.state == Turn::State::TooSlow) {
            leaveIdleAfterGivingUp(*turn.session);
            continue;
        }
        try {
            if (turn.state != Turn::State::BusyRefused)
                EndDeviceWork(*turn.session, turn.extraProperty, nullptr);
            turn.session->CloseSession();
        } catch (const std::exception&) {
            // The stop is what gets reported; these terminals still hold all their records.
        }
    }
    result.cancelled = result.visited < result.terminals;
    if (failure)
        std::rethrow_exception(failure);
    return result;
}
