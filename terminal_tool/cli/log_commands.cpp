// selvanor log: the run log of Log.db, one row per terminal and collection, oldest first.

#include "commands.h"

#include "command_options.h"
#include "console_prompt.h"
#include "log_database.h"
#include "run_log.h"

#include <QCommandLineParser>
#include <QTextStream>
#include <climits>

namespace {

// Rows shown when --last is not given; the parser hands this back as the option's default value,
// so wholeOption reads 50 then.
constexpr int DefaultRows = 50;

// The reason and the usage line go to stderr; exit status 2 marks a bad command line, apart from 1
// for a store or read failure.
int usage(const QString& error) {
    QTextStream(stderr) << "selvanor log: " << error << '\n'
                        << "usage: selvanor log [--folder DIR] [--terminal NAME] [--last N]\n";
    return 2;
}

} // namespace

int runLog(const QString& folder, const QStringList& args) {
    QCommandLineParser parser;
    const QCommandLineOption terminal(QStringLiteral("terminal"), QString(),
                                      QStringLiteral("NAME"));
    const QCommandLineOption last(QStringLiteral("last"), QString(), QStringLiteral("N"),
                                  QString::number(DefaultRows));
    parser.addOptions({terminal, last});
    if (const QString error = parseCommandOptions(parser, QStringLiteral("selvanor"), args);
        !error.isEmpty())
        return usage(error);
    // Anything wholeOption cannot turn into a whole number from 0 to INT_MAX ends in usage and
    // exit 2.
    const std::optional<int> count = wholeOption(parser, last, 0, INT_MAX);
    if (!count)
        return usage(QStringLiteral("--last takes a number (0 for every row)"));
    ConsolePrompt prompt;
    // Opening Log.db and reading its rows may throw; any std::exception is shown through the
    // prompt and gives exit status 1.
    try {
        LogDatabase log(folder);
        QTextStream out(stdout);
        // Without --terminal the value passed is an empty string.
        for (const RunLogRow& row : RunLog(log).last(*count, parser.value(terminal)))
            out << RunLog::text(row) << '\n';
        return 0;
    } catch (const std::exception& e) {
        prompt.error(QString::fromUtf8(e.what()));
        return 1;
    }
}
