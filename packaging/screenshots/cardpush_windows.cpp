// cardpush-screenshots OUTPUT_FOLDER [PROGRAM_FOLDER]: cardpush's windows for the user guide.
// PROGRAM_FOLDER holds the Settings.ini of a PDKS database whose people and terminals fill the
// lists (scripts/screenshots.sh points it at the test server's seed); without it the window
// starts with its defaults and says on standard output that it found no database.

#include "console_prompt.h"
#include "shoot.h"
#include "tfrmdmmysql.h"
#include "tfrmgiris.h"
#include "tfrmterminaltanimlama.h"

#include <QTemporaryDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList arguments = app.arguments();
    const QString programFolder = arguments.size() == 3 ? arguments.takeLast() : QString();
    const QString out = outputFolder(arguments);
    QTemporaryDir empty; // no Settings.ini: the window's defaults
    if (out.isEmpty() || !empty.isValid())
        return 2;
    const QString folder = programFolder.isEmpty() ? empty.path() : programFolder;
    ConsolePrompt prompt;
    TfrmDMMYSQL dm;
    cardpush::Tfrmgiris main(dm, QDir(folder).absolutePath() + QStringLiteral("/"), &prompt);
    bool ok = shoot(main, out + QStringLiteral("/cardpush-ana-pencere.png"));
    cardpush::TfrmTerminalTanimlama definitions(dm, prompt);
    ok = shoot(definitions, out + QStringLiteral("/cardpush-terminal-tanimlama.png")) && ok;
    return ok ? 0 : 1;
}
