// cardpush-screenshots OUTPUT_FOLDER PROGRAM_FOLDER: cardpush's windows for the user guide.
// PROGRAM_FOLDER holds the Settings.ini of a PDKS database whose people and terminals fill the
// lists (scripts/screenshots.sh points it at the test server's seed). A database is needed:
// without one the main window would open its settings dialog and wait for an answer.

#include "console_prompt.h"
#include "shoot.h"
#include "tfrmveritabaniayarlari.h"
#include "window_set.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: cardpush-screenshots OUTPUT_FOLDER PROGRAM_FOLDER\n", stderr);
        return 2;
    }
    const QDir folder(arguments.takeLast());
    const QString out = outputFolder(arguments);
    if (out.isEmpty())
        return 2;
    ConsolePrompt prompt;
    cardpush::WindowSet windows(folder.absolutePath() + QStringLiteral("/"), &prompt);
    if (!windows.dm.MyConnection1.isOpen()) {
        std::fputs("cardpush-screenshots: the PDKS database of PROGRAM_FOLDER cannot be reached\n",
                   stderr);
        return 1;
    }
    bool ok = shoot(windows.main, out + QStringLiteral("/cardpush-ana-pencere.png"));
    ok = shoot(windows.definitions, out + QStringLiteral("/cardpush-terminal-tanimlama.png")) && ok;
    windows.definitions.hide();
    // Made as "Veritabanı Ayarları" makes it, over the main window.
    cardpush::TfrmVeritabaniAyarlari settings(
        folder.absoluteFilePath(QStringLiteral("Settings.ini")), prompt, &windows.main);
    settings.BaglantiyiDeneClick(); // the picture shows what a trial answers
    ok = shoot(settings, out + QStringLiteral("/cardpush-veritabani-ayarlari.png")) && ok;
    return ok ? 0 : 1;
}
