// selvanor status: every terminal at a glance, for a person (a line each) or a script (--json),
// and for monitoring (--metrics FILE). collect --metrics writes its own figures through here too.

#include "commands.h"

#include "command_options.h"
#include "console_prompt.h"
#include "log_database.h"
#include "metrics_file.h"
#include "status_book.h"
#include "terminal_metrics.h"
#include "terminal_registry.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>
#include <optional>

namespace {

// Worker count when --parallel is not given; it lies inside the accepted range of 1 to 64.
constexpr int DefaultWorkers = 16;

// Exit status 2 marks a bad command line; it is also what runStatus returns when the rows cannot
// be had or the metrics file cannot be written.
int usage(const QString& error) {
    QTextStream(stderr) << "selvanor status: " << error << '\n'
                        << "usage: selvanor status [--folder DIR] [--json] [--terminal NAME]\n"
                           "           [--parallel N (1-64)] [--metrics FILE]\n";
    return 2;
}

// The rows asked for: the whole list, or the row of that name. Nothing, with the error told,
// when the list cannot be read or has no such row.
std::optional<QList<TerminalRecord>> rowsOf(const QString& folder, const QString& name,
                                            Prompt& prompt) {
    // A store that cannot be read is handled like an unknown name: the error is shown and nothing
    // is returned, which runStatus turns into exit status 2.
    try {
        const TerminalRegistry registry(folder + QStringLiteral("Data.db"));
        if (name.isEmpty())
            return registry.list();
        if (const std::optional<TerminalRecord> row = registry.byName(name))
            return QList<TerminalRecord>{*row};
        prompt.error(QStringLiteral("Terminal bulunamadı: %1").arg(name));
    } catch (const std::exception& e) {
        prompt.error(QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

// Turns a failed write into a shown error and false; both callers map false to exit status 2.
bool writeMetrics(const QString& path, const QByteArray& text, Prompt& prompt) {
    try {
        writeMetricsFile(path, text);
        return true;
    } catch (const std::exception& e) {
        prompt.error(QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace

int runStatus(const QString& folder, const QStringList& args) {
    QCommandLineParser parser;
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption terminal(QStringLiteral("terminal"), QString(),
                                      QStringLiteral("NAME"));
    const QCommandLineOption parallel(QStringLiteral("parallel"), QString(), QStringLiteral("N"),
                                      QString::number(DefaultWorkers));
    const QCommandLineOption metrics(QStringLiteral("metrics"), QString(), QStringLiteral("FILE"));
    parser.addOptions({json, terminal, parallel, metrics});
    if (const QString error = parseCommandOptions(parser, QStringLiteral("selvanor"), args);
        !error.isEmpty())
        return usage(error);
    const std::optional<int> workers = wholeOption(parser, parallel, 1, 64);
    if (!workers)
        return usage(QStringLiteral("--parallel takes a number from 1 to 64"));
    // An empty name would mean the whole list to rowsOf, so a --terminal given without a name is
    // refused rather than widened.
    if (parser.isSet(terminal) && parser.value(terminal).isEmpty())
        return usage(QStringLiteral("--terminal takes a terminal's name"));

    ConsolePrompt prompt;
    const std::optional<QList<TerminalRecord>> rows =
        rowsOf(folder, parser.value(terminal), prompt);
    if (!rows)
        return 2;
    // Taken once before the checks, so the JSON "checked" field and the metrics carry the same
    // moment.
    const QDateTime checked = QDateTime::currentDateTime();
    const bool asJson = parser.isSet(json);
    QTextStream out(stdout);
    StatusCheck check;
    check.setWorkers(*workers);
    QString bookError;
    // checkAndKeep checks the rows with the chosen worker count and calls the lambda with each
    // status; in text mode its line is written and flushed with endl right then, while JSON waits
    // for the whole list. A non-empty bookError is only a warning on stderr and leaves the exit
    // status alone.
    const QList<TerminalStatus> statuses = checkAndKeep(
        folder, *rows, check,
        [&](const TerminalStatus& status) {
            if (!asJson)
                out << statusLine(status) << Qt::endl;
        },
        bookError);
    if (!bookError.isEmpty())
        QTextStream(stderr) << "selvanor status: uyarı: " << bookError << '\n';

    // QMap's operator[] starts an unseen state at 0, and states.value gives 0 for a state that
    // never occurred, so every count below is defined.
    int reachable = 0;
    QMap<StatusState, int> states;
    QJsonArray terminals;
    for (const TerminalStatus& s : statuses) {
        reachable += s.facts.reachable ? 1 : 0;
        ++states[s.state];
        terminals.append(statusJson(s));
    }
    if (asJson) {
        const QJsonObject document{{QStringLiteral("checked"), checked.toString(Qt::ISODate)},
                                   {QStringLiteral("terminals"), terminals}};
        out << QString::fromUtf8(QJsonDocument(document).toJson());
    } else {
        // For example three statuses, two Ok and one Warning, print "3 terminal: 2 tamam, 1 uyarı,
        // 0 hata".
        out << QStringLiteral("%1 terminal: %2 tamam, %3 uyarı, %4 hata")
                   .arg(statuses.size())
                   .arg(states.value(StatusState::Ok))
                   .arg(states.value(StatusState::Warning))
                   .arg(states.value(StatusState::Error))
            << Qt::endl;
    }
    // Written after the output; a failed write gives 2 even when every terminal was reachable.
    if (parser.isSet(metrics) &&
        !writeMetrics(parser.value(metrics), statusMetrics(statuses, checked), prompt))
        return 2;
    // Reachability alone decides: a reachable terminal in Warning or Error state still counts, and
    // an empty list gives 0 because 0 equals 0.
    return reachable == statuses.size() ? 0 : 1;
}

int writeCollectMetrics(const QString& folder, const QString& path, const CollectRunFigures& run) {
    ConsolePrompt prompt;
    QList<TerminalRecord> rows;
    QHash<QString, TerminalBooks> books;
    // What the list and Log.db cannot tell is left out; the run's own figures are written.
    try {
        rows = TerminalRegistry(folder + QStringLiteral("Data.db")).list();
        LogDatabase log(folder);
        books = StatusBook(log).books(rows, {});
    } catch (const std::exception& e) {
        // If the list cannot be read, rows and books both stay empty; if only Log.db fails, rows
        // are kept and books stay empty.
        QTextStream(stderr) << "selvanor collect: uyarı: " << e.what() << '\n';
    }
    // The collect run's own exit status passes through unless the metrics file cannot be written,
    // which gives 2.
    return writeMetrics(path, collectMetrics(run, rows, books), prompt) ? run.exitStatus : 2;
}
