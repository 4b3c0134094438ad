// selvanor: without a command the window opens; with one the command runs without a screen.

#include "app_folder.h"
#include "app_shell.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/import_commands.h"
#include "first_start.h"
#include "terminal_registry.h"
#include "widget_prompt.h"
#include "window_set.h"

#include <QApplication>
#include <QMap>
#include <QTextStream>
#include <cstdio>
#include <functional>

namespace {

using Command = std::function<int(const QString&, const QStringList&)>;

const QMap<QString, Command>& commands() {
    static const QMap<QString, Command> table = {
        {QStringLiteral("init"), runInit},       {QStringLiteral("terminal"), runTerminal},
        {QStringLiteral("collect"), runCollect}, {QStringLiteral("convert"), runConvert},
        {QStringLiteral("clock"), runClock},     {QStringLiteral("bells"), runBells},
        {QStringLiteral("backup"), runBackup},   {QStringLiteral("restore"), runRestore},
        {QStringLiteral("import"), runImport},   {QStringLiteral("log"), runLog},
        {QStringLiteral("status"), runStatus},
    };
    return table;
}

// An error that a handler does not catch ends that handler and is shown with its own text;
// the program goes on.
class SelvanorApplication : public QApplication {
public:
    using QApplication::QApplication;
    Prompt* prompt = nullptr;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!prompt)
            return QApplication::notify(receiver, event);
        bool handled = false;
        runGuarded(*prompt, [&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }
};

int runWindow(int argc, char** argv) {
    SelvanorApplication app(argc, argv);
    setupWindowProgram(app, Tfrmgiris::icon());
    // Only closing the main window ends the program (it quits then); a box or secondary window
    // closing while the main window is hidden must not.
    QApplication::setQuitOnLastWindowClosed(false);
    WidgetPrompt prompt(nullptr, Tfrmgiris::title());
    app.prompt = &prompt;
    const QString folder = resolveProgramFolder(app.arguments());
    // An installed program starts in a folder of its own that nobody has prepared: it gets the
    // empty terminal list that "selvanor init" makes (if that fails, start-up reports the
    // missing Data.db as usual). Any other folder without a list asks how to begin.
    QString storeError;
    if (isUserDataFolder(folder))
        TerminalRegistry::createStore(folder, &storeError);
    const ImportOld importOld = [&folder](const QString& oldFolder, Prompt& said, LineSink& out) {
        return importOldInstallation(folder, oldFolder, said, out);
    };
    if (!setUpStore(folder, prompt, importOld))
        return 0;
    WindowSet windows(folder, prompt);
    windows.main.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QStringList rest = withoutFolderOption(args);
    if (const std::optional<int> status = answerHelpRequest(selvanorHelp(), rest))
        return *status;
    if (rest == QStringList{QStringLiteral("--version")}) {
        std::puts("selvanor " SELVANO_VERSION);
        return 0;
    }
    if (rest.isEmpty())
        return runWindow(argc, argv);
    if (!commands().contains(rest.first())) {
        // Never the window: a mistyped command in a cron line must fail where it is seen.
        QTextStream(stderr) << "selvanor: unknown command or option '" << rest.first() << "'\n\n"
                            << selvanorHelp().overview;
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString folder = resolveProgramFolder(args);
    return commands().value(rest.first())(folder, rest.mid(1));
}
