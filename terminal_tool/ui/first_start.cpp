/*
 * Asks how to begin when the program folder has no Data.db, and setUpStore shows the dialog only
 * then. Create calls accept, which makes the store or shows the error and keeps the dialog open.
 * Import has the user pick the old list, runs importOld with a Gathered object as both its prompt
 * and its line sink, and shows everything it said in one box, an error box if any error was
 * reported. The dialog then accepts only if Data.db now exists.
 */
#include "first_start.h"

#include "prompt.h"
#include "terminal_registry.h"
#include "text_escape.h"
#include "widget_prompt.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

namespace {

// What the taking over says, gathered for one box: its lines, then its messages and errors.
class Gathered : public Prompt, public LineSink {
public:
    QStringList lines;
    // Set by any error during the import, and it decides whether the single box is an error or a
    // message.
    bool failed = false;

    void message(const QString& text) override { lines << text; }
    void warning(const QString& text) override { lines << text; }
    // Any question the import asks is answered no, since nothing can be shown while it runs.
    bool confirm(const QString&) override { return false; }
    void error(const QString& text) override {
        lines << text;
        failed = true;
    }
    // File choices asked during the import get an empty name, as if cancelled.
    QString openFileName(const QString&, const QString&) override { return QString(); }
    QStringList openFileNames(const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override {
        return QString();
    }
    // Drops the lines gathered so far, messages and errors alike, while failed stays as it was.
    void clear() override { lines.clear(); }
    void addLine(const QString& line) override { lines << line; }
};

} // namespace

FirstStart::FirstStart(const QString& programFolder, Prompt& prompt, ImportOld importOld)
    : programFolder_(programFolder), prompt_(prompt), importOld_(std::move(importOld)) {
    setupUi(this);
    question->setText(QStringLiteral("Bu klasörde terminal listesi (Data.db) yok:\n%1\n\nBoş bir "
                                     "terminal listesi oluşturulabilir ya da eski Windows "
                                     "kurulumunun terminalleri ve ayarları (Data.mdb, "
                                     "Settings.ini) alınabilir.")
                          .arg(QDir::toNativeSeparators(programFolder)));
    connect(createButton, &QPushButton::clicked, this, &FirstStart::accept);
    // Guarded so an error escaping the import is shown through prompt_ and the dialog stays open.
    connect(importButton, &QPushButton::clicked, this,
            [this] { runGuarded(prompt_, [this] { importClick(); }); });
    connect(cancelButton, &QPushButton::clicked, this, &FirstStart::reject);
}

void FirstStart::accept() {
    QString error;
    // On failure the dialog stays open with the error shown, so the user can try again or import
    // instead.
    if (!TerminalRegistry::createStore(programFolder_, &error)) {
        prompt_.error(QStringLiteral("Terminal listesi oluşturulamadı: %1").arg(error));
        return;
    }
    QDialog::accept();
}

void FirstStart::importClick() {
    const QString mdb = prompt_.openFileName(
        QDir::homePath(), QStringLiteral("Eski kurulumun terminal listesi (*.mdb *.MDB)"));
    // A cancelled choice leaves the dialog as it was.
    if (mdb.isEmpty())
        return;
    Gathered said;
    // The old installation is named by the folder holding the chosen file; the success flag
    // importOld returns is not used, and Data.db's presence decides below.
    importOld_(QFileInfo(mdb).absolutePath(), said, said);
    // One box shows every line in the order it was said.
    const QString text = escapeControlCharacters(said.lines.join(QLatin1Char('\n')), true);
    if (said.failed)
        prompt_.error(text);
    else
        prompt_.message(text);
    // A list taken over is the store's start; accept makes what is still missing (Log.db).
    // Without one the question stays, for a new list or another try.
    if (QFileInfo::exists(programFolder_ + QStringLiteral("Data.db")))
        accept();
}

bool setUpStore(const QString& programFolder, Prompt& prompt, const ImportOld& importOld) {
    // A folder that already has Data.db never sees the dialog; Cancel or closing the dialog gives
    // false.
    if (QFileInfo::exists(programFolder + QStringLiteral("Data.db")))
        return true;
    FirstStart dialog(programFolder, prompt, importOld);
    return dialog.exec() == QDialog::Accepted;
}
