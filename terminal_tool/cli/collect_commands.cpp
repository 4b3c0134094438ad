// selvanor collect: the collection from all terminals (--all) or the download from one
// (--terminal NAME), without a screen, for cron and systemd timers. The Memo3 lines go to
// standard output as always; one line per terminal (records, time, clock, the cause of a
// failure) goes to standard error, so a scheduled run's log shows every terminal.

#include "commands.h"
#include "terminal_link.h"

#include "collection.h"
#include "command_options.h"
#include "console_prompt.h"
#include "download.h"
#include "log_database.h"
#include "terminal_metrics.h"
#include "terminal_registry.h"
#include "terminal_session.h"

#include <QCommandLineParser>
#include <QTextStream>
#include <climits>

namespace {

// Always returns 2, the status every command-line mistake ends with.
int usage(const QString& error) {
    QTextStream(stderr) << "selvanor collect: " << error << '\n'
                        << "usage: selvanor collect [--folder DIR] --all [--parallel N (1-64)]\n"
                           "           [--new-only] [--sync-clock SECONDS] [--metrics FILE]\n"
                           "       selvanor collect [--folder DIR] --terminal NAME [--new-only]\n"
                           "           [--sync-clock SECONDS] [--metrics FILE]\n";
    return 2;
}

// reports points at the figures list in runCollect, which outlives each collection that appends to
// it.
struct CollectRequest {
    Options options;
    std::optional<int> clockLimit;
    QList<TerminalReport>* reports; // each terminal's turn, for the metrics
};

// A terminal's line on standard error; the turn is kept for the metrics.
void report(const CollectRequest& request, const TerminalReport& turn) {
    QTextStream(stderr) << turn.line() << '\n';
    request.reports->append(turn);
}

// workers 1: one terminal after the other, as the window does.
int collectAll(const QString& folder, int workers, const CollectRequest& request,
               ConsolePrompt& prompt) {
    // The session is passed only to the one-after-the-other run; runParallel is not given it.
    DeviceSession session;
    StdoutSink memo3;
    DiscardSink memo4; // the lines are in the record files
    NullProgress progress;
    try {
        CollectionRun run(folder, request.options);
        if (request.clockLimit)
            run.setClockLimit(*request.clockLimit);
        // Each terminal's line is printed and kept as soon as its turn ends, not after the whole
        // run.
        run.setRowReported([&request](const TerminalReport& turn) { report(request, turn); });
        const CollectionResult result = workers > 1
                                            ? run.runParallel(workers, memo3, memo4, progress)
                                            : run.run(session, memo3, memo4, progress);
        // 1 when any terminal failed, else 0; an exception while running gives 2 instead.
        return result.failed > 0 ? 1 : 0;
    } catch (const std::exception& e) {
        prompt.error(QString::fromUtf8(e.what()));
        return 2;
    }
}

int collectOne(const QString& folder, const QString& name, const CollectRequest& request,
               ConsolePrompt& prompt) {
    DeviceSession session;
    // Used when the terminal cannot be reached. No download runs, so the failed turn, with the
    // cause the session gives for the failed open, is printed and added to the run log here.
    auto notConnected = [&](const TerminalRecord& row) {
        TerminalReport failed = TerminalReport::start(row);
        failed.finish(RunLog::failed(), openFailureCause(session));
        report(request, failed);
        LogDatabase log(folder);
        RunLog(log).add(failed.log);
    };
    std::optional<TerminalReport> done;
    const int status = runOnNamedTerminal(
        folder, name, prompt, session,
        [&] {
            AttendanceDownload download(session, folder, request.options);
            if (request.clockLimit)
                download.setClockLimit(*request.clockLimit);
            DiscardSink memo4;
            NullProgress progress;
            // Reporting from a destructor means the turn's line is printed even when download.run
            // throws. An empty result means the turn never got a result, and then no line is
            // printed.
            struct ReportOnExit {
                AttendanceDownload& download;
                const CollectRequest& request;
                ~ReportOnExit() {
                    if (!download.report().log.result.isEmpty())
                        report(request, download.report());
                }
            } reportOnExit{download, request};
            download.run(prompt, memo4, progress);
            return download.succeeded();
        },
        notConnected);
    return status;
}

} // namespace

int runCollect(const QString& folder, const QStringList& args) {
    QCommandLineParser parser;
    const QCommandLineOption all(QStringLiteral("all"));
    const QCommandLineOption terminal(QStringLiteral("terminal"), QString(),
                                      QStringLiteral("NAME"));
    const QCommandLineOption parallel(QStringLiteral("parallel"), QString(), QStringLiteral("N"));
    const QCommandLineOption newOnly(QStringLiteral("new-only"));
    const QCommandLineOption syncClock(QStringLiteral("sync-clock"), QString(),
                                       QStringLiteral("SECONDS"));
    const QCommandLineOption metrics(QStringLiteral("metrics"), QString(), QStringLiteral("FILE"));
    parser.addOptions({all, terminal, parallel, newOnly, syncClock, metrics});
    if (const QString error = parseCommandOptions(parser, QStringLiteral("selvanor"), args);
        !error.isEmpty())
        return usage(error);
    int workers = 1;
    if (parser.isSet(parallel)) {
        // Empty when the value is not a whole number from 1 to 64.
        const std::optional<int> asked = wholeOption(parser, parallel, 1, 64);
        if (!asked)
            return usage(QStringLiteral("--parallel takes a number from 1 to 64"));
        workers = *asked;
    }
    CollectRunFigures figures;
    figures.started = QDateTime::currentDateTime();
    CollectRequest request;
    request.reports = &figures.reports;
    if (parser.isSet(syncClock)) {
        // Any whole number from 0 to INT_MAX is accepted.
        const std::optional<int> seconds = wholeOption(parser, syncClock, 0, INT_MAX);
        if (!seconds)
            return usage(QStringLiteral("--sync-clock takes a number of seconds"));
        request.clockLimit = *seconds;
    }
    const bool everyTerminal = parser.isSet(all);
    const QString name = parser.value(terminal);
    // Exactly one of the two must be given: both together fail this test, and so does neither.
    if (everyTerminal == parser.isSet(terminal))
        return usage(QStringLiteral("give either --all or --terminal NAME"));
    if (!everyTerminal && workers != 1)
        return usage(QStringLiteral("--parallel goes with --all"));

    ConsolePrompt prompt;
    try {
        // A settings file that cannot be read throws here and ends in status 2 through the catch
        // below.
        request.options = readOptions(settingsFilePath(folder));
        // --new-only can only switch yeniKayit on; without it the setting from the file stands.
        if (parser.isSet(newOnly))
            request.options.yeniKayit = true;
        // Without new-only reads and without veriSil the terminal keeps its records, so each run
        // appends them all again; the warning is printed but the run goes on.
        if (!request.options.yeniKayit && !request.options.veriSil)
            QTextStream(stderr)
                << "selvanor collect: uyarı: --new-only verilmedi ve veriSil kapalı; her "
                   "çalıştırma terminaldeki bütün kayıtları yeniden ekler\n";
        figures.exitStatus = everyTerminal ? collectAll(folder, workers, request, prompt)
                                           : collectOne(folder, name, request, prompt);
    } catch (const std::exception& e) {
        prompt.error(QString::fromUtf8(e.what()));
        figures.exitStatus = 2;
    }
    figures.ended = QDateTime::currentDateTime();
    // With --metrics the figures are written even after a failure, and the status becomes what
    // writeCollectMetrics returns instead of the collection's own.
    return parser.isSet(metrics) ? writeCollectMetrics(folder, parser.value(metrics), figures)
                                 : figures.exitStatus;
}
