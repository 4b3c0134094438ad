// selvanor backup | restore --terminal NAME [--file F]: a terminal's whole enrollment into a
// backup file and back, without a screen, for nightly backups and replacement terminals.

#include "commands.h"
#include "terminal_link.h"

#include "console_prompt.h"
#include "terminal_registry.h"
#include "text_escape.h"
#include "whole_transfer.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <exception>
#include <optional>

namespace {

// The two settings of one backup or restore run. An empty terminal after parsing means the
// arguments were rejected.
struct TransferArguments {
    QString terminal;
    QString file;
};

// Control characters in the text are escaped before printing, so a terminal name or path taken
// from the arguments stays on one line of standard error.
void printError(const QString& text) {
    std::fputs(escapeControlCharacters(text, true).toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

// Reads --terminal NAME and --file F (also written --name=value); nothing else is accepted.
std::optional<TransferArguments> parseArguments(const QString& command, const QString& folder,
                                                const QStringList& args) {
    TransferArguments parsed;
    // This default file is used unless --file replaces it, which matches the path the help text
    // promises for both backup and restore.
    parsed.file = folder + QStringLiteral("allenroll.fpt");
    for (int i = 0; i < args.size(); ++i) {
        const QString option = args[i];
        QString name = option;
        QString value;
        // Only an option that starts with "--" and has "=" after its first character is split in
        // place, so "--file=x.fpt" gives name "--file" and value "x.fpt". Any other option takes
        // the next argument as its value, whatever that argument is.
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (name.startsWith(QStringLiteral("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        } else if (i + 1 < args.size()) {
            // Consuming the next argument skips it in the loop. For example, "--terminal --file"
            // makes "--file" the terminal name, and a trailing "--terminal" with nothing after it
            // is left with an empty value.
            value = args[++i];
        }
        // An empty value counts as incomplete and falls to the error branch, just like an unknown
        // option does.
        if (name == QStringLiteral("--terminal") && !value.isEmpty())
            parsed.terminal = value;
        else if (name == QStringLiteral("--file") && !value.isEmpty())
            parsed.file = QFileInfo(value).absoluteFilePath();
        else {
            printError(QStringLiteral("selvanor %1: unknown or incomplete option %2")
                           .arg(command, option));
            // Clearing the terminal makes the check below print the usage and fail. One bad option
            // therefore rejects the whole command, even if --terminal was read before it.
            parsed.terminal.clear();
            break;
        }
    }
    if (parsed.terminal.isEmpty()) {
        printError(QStringLiteral("usage: selvanor %1 [--folder DIR] --terminal NAME [--file F]")
                       .arg(command));
        return std::nullopt;
    }
    return parsed;
}

// What the enrollment window keeps, for one headless run.
struct Workspace {
    // The transfer below holds these members, and members are built in the order they are
    // declared. WholeTransfer must stay last so that everything it is given already exists.
    DeviceSession session;
    EnrollState state;
    EnrollRowTable rows;
    StdoutSink memo1;
    ConsolePrompt prompt;
    PdksNames names;
    WholeTransfer transfer{session, state, rows, memo1, prompt, names, false};
};

enum class Direction { Backup, Restore };

// Argument errors return 2 before any file or terminal is touched. A failed restore file check
// returns 1. Otherwise the status comes from runOnNamedTerminal with the result of the work passed
// to it.
int transfer(Direction direction, const QString& folder, const QStringList& args) {
    const QString command =
        direction == Direction::Backup ? QStringLiteral("backup") : QStringLiteral("restore");
    const auto parsed = parseArguments(command, folder, args);
    if (!parsed)
        return 2;
    Workspace w;
    // A restore reads and checks the backup before the terminal is contacted at all.
    if (direction == Direction::Restore && !w.transfer.loadBackup(parsed->file))
        return 1;
    return runOnNamedTerminal(folder, parsed->terminal, w.prompt, w.session, [&] {
        const bool ok =
            direction == Direction::Backup
                ? w.transfer.receiveAll(parsed->file, folder + QStringLiteral("Settings.ini"))
                : w.transfer.writeTickedRows();
        // A run counts as successful only when the transfer itself succeeds and no error was
        // reported through the prompt while it ran.
        return ok && w.prompt.errorCount() == 0;
    });
}

} // namespace

int runBackup(const QString& folder, const QStringList& args) {
    return transfer(Direction::Backup, folder, args);
}

int runRestore(const QString& folder, const QStringList& args) {
    return transfer(Direction::Restore, folder, args);
}
