#pragma once
// What every window program of the suite sets up the same way: Qt's own texts in Turkish, the
// window icon, and the "Yardım" menu with the user guide's window and the "Hakkında" box.

#include <QColor>
#include <QIcon>
#include <QString>

class QApplication;
class QMenu;
class QMenuBar;
class QWidget;

// Loads Qt's Turkish translations (standard buttons, file dialogs) and makes Turkish the default
// locale whatever LANG says, then sets the program's window icon. Call before the first window.
void setupWindowProgram(QApplication& app, const QIcon& icon);

// The programs' icon as the desktop entries draw it: a coloured tile with a terminal face and the
// given letter ("R" for SelvanoR, "K" for cardpush).
QIcon programIcon(const QColor& tile, const QString& letter);

struct AboutText {
    QString program;    // "SelvanoR"
    QString purpose;    // one Turkish sentence
    QString dataFolder; // the folder the program works in
};

// The "Hakkında" box: program, version, data folder and a link that opens the user guide's
// window.
void showAbout(QWidget* parent, const AboutText& about);

// Adds "Yardım" with "Kullanım Kılavuzu" (the guide's window) and "Hakkında" to the menu bar.
QMenu* addHelpMenu(QMenuBar* bar, const AboutText& about);
