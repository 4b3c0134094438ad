#pragma once
// The first start in a folder without a terminal list: one question that makes what
// "selvanor init" makes, or takes over an old Windows installation as "selvanor import" does,
// so the main window opens on a working store.

#include "ui_first_start.h"

#include <QDialog>
#include <functional>

class LineSink;
class Prompt;

// Takes over the old installation in oldFolder into the program folder (selvanor import's
// operation); true when all of it went through.
using ImportOld = std::function<bool(const QString& oldFolder, Prompt& prompt, LineSink& out)>;

class FirstStart : public QDialog, public Ui::FirstStart {
    Q_OBJECT
public:
    FirstStart(const QString& programFolder, Prompt& prompt, ImportOld importOld);

    // "Yeni terminal listesi oluştur", the default button: an empty terminal list (Data.db)
    // and Log.db. The dialog stays open, the error shown, when they cannot be made.
    void accept() override;
    // "Eski kurulumdan al": the user picks the old Data.mdb; its terminals and settings are
    // taken over, what was done is shown in one box, and the missing files are made.
    void importClick();

private:
    QString programFolder_;
    Prompt& prompt_;
    ImportOld importOld_;
};

// Shows FirstStart when programFolder holds no Data.db; false when the user gave up (the
// program then ends without making anything).
bool setUpStore(const QString& programFolder, Prompt& prompt, const ImportOld& importOld);
