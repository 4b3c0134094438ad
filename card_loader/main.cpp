// cardpush: without a command the window opens; with one the command runs without a screen.

#include "app_folder.h"
#include "app_shell.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "window_set.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // command is the arguments after withoutFolderOption, while resolveProgramFolder below still
    // gets the unfiltered arguments.
    const QStringList command = withoutFolderOption(arguments);
    if (const std::optional<int> status = answerHelpRequest(cardpushHelp(), command))
        return *status;
    if (command == QStringList{QStringLiteral("--version")}) {
        // SELVANO_VERSION must be a string literal, since it is pasted onto the text at compile
        // time.
        std::puts("cardpush " SELVANO_VERSION);
        return 0;
    }
    if (!command.isEmpty()) {
        // A command runs under QCoreApplication, which needs no display; only the window path
        // builds a QApplication.
        QCoreApplication app(argc, argv);
        return runCommand(command, resolveProgramFolder(arguments));
    }
    QApplication app(argc, argv);
    setupWindowProgram(app, programIcon(QColor(0xa8, 0x3a, 0x1f), QStringLiteral("K")));
    cardpush::WindowSet windows(resolveProgramFolder(arguments));
    windows.main.show();
    return app.exec();
}
