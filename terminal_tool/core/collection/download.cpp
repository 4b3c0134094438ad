#include "download.h"

#include "delivery_plan.h"
#include "device_error.h"
#include "log_database.h"
#include "prompt.h"
#include "run_log.h"
#include "terminal_session.h"
#include "terminal_turn.h"
#include "text_escape.h"

namespace {

const QString Received = QStringLiteral("cihazdan veriler alındı");

// The single download tells what happens in message boxes, and its lines go to Memo4.
class WindowReporting : public TurnReporting {
public:
    WindowReporting(Prompt& prompt, LineSink& memo4) : prompt_(prompt), memo4_(memo4) {}
    Prompt* prompt() override { return &prompt_; }
    LineSink& recordLines() override { return memo4_; }
    LineSink& notes() override { return memo4_; }
    void notConnected(const QString&) override {}
    void noData(const QString&) override {
        prompt_.message(QStringLiteral("Cihazdan alınacak veri yok."));
    }
    void tooSlow(const QString&) override {}
    void brokeOff(const QString&, const QString&) override {}
    void clearRefused() override { prompt_.message(QStringLiteral("Clear All Glog: Fail")); }
    bool failsAlone() const override { return false; }

private:
    Prompt& prompt_;
    LineSink& memo4_;
};

} // namespace

AttendanceDownload::AttendanceDownload(DeviceSession& session, const QString& folder,
                                       const Options& options, const QDate& today,
                                       const TextFormats& formats)
    : session_(session), folder_(folder), options_(options), today_(today), formats_(formats) {}

int AttendanceDownload::run(Prompt& prompt, LineSink& memo4, Progress& progress) {
    memo4.clear();
    refused_ = false;
    report_ = {};
    TurnSetup setup;
    setup.folder = folder_;
    setup.options = options_;
    setup.today = today_;
    setup.formats = formats_;
    setup.clockLimit = clockLimit_;
    std::optional<LogDatabase> log;
    std::optional<DeliveredRecords> books;
    QString logError;
    try {
        log.emplace(folder_);
        books.emplace(*log);
    } catch (const std::exception& e) {
        // Needed to tell new records from delivered ones; the run log alone is no reason to
        // leave the records on the terminal.
        if (setup.exact())
            throw;
        books.reset();
        log.reset();
        logError = QString::fromUtf8(e.what());
    }
    const auto recordRun = [&](const TerminalReport& report) {
        if (!log)
            return;
        try {
            RunLog(*log).add(report.log);
        } catch (const std::exception& e) {
            report_.logError = QString::fromUtf8(e.what());
        }
    };
    if (books) {
        if (setup.exact())
            recoverPending(*books, [&](const DeliveryPlan& plan, const Delivered& d) {
                recordRun(recoveredReport(plan, d));
            });
        setup.marks = books->marks();
        setup.rowTerminals = books->rowTerminals();
    }
    WindowReporting reporting(prompt, memo4);
    TerminalTurn turn(setup, session_, reporting, session_.terminalId(), session_.terminalName(),
                      escapeControlCharacters(session_.sessionIp()));
    turn.report() = TerminalReport::start(session_);
    try {
        RecordFiles files(folder_, options_.veriDosya2, today_);
        if (setup.exact()) {
            // Nothing is read that could not be written and marked.
            files.checkWritable();
            books->checkWritable();
        }
        turn.read(true, progress);
        turn.finish(files, books ? &*books : nullptr, progress);
    } catch (const std::exception& e) {
        report_ = turn.report();
        report_.logError = logError;
        report_.finish(RunLog::failed(), failureCause(e));
        recordRun(report_);
        // A terminal left busy may refuse its users' punches; after a record-file error the
        // link itself is fine.
        if (turn.busy() && dynamic_cast<const RecordFileError*>(&e)) {
            DeviceWork work;
            try {
                EndDeviceWork(session_, work, nullptr);
            } catch (const DeviceError&) {
            }
        }
        // An answer given up for its pace closed the link; a new one sets the terminal idle.
        const auto* device = dynamic_cast<const DeviceError*>(&e);
        if (turn.busy() && device && device->kind() == DeviceError::Kind::TooSlow)
            leaveIdleAfterGivingUp(session_);
        if (turn.received() > 0)
            prompt.message(Received);
        throw;
    }
    report_ = turn.report();
    report_.logError = logError;
    refused_ = report_.log.result == RunLog::failed();
    recordRun(report_);
    if (turn.received() > 0)
        prompt.message(Received);
    return turn.received();
}
