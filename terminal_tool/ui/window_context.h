#pragma once
// What a secondary window of SelvanoR works with. The window set hands it in, so the editor,
// the bell window and the enrollment window never reach into the main window; they tell it
// what they did through their signals.

#include "app_shell.h"

#include <QString>

class DeviceSession;
class Prompt;
class TfrmDM;

struct WindowContext {
    TfrmDM& dm;
    // The one terminal link of the program, opened by the main window's "BAGLAN".
    DeviceSession& session;
    // The program's boxes.
    Prompt& prompt;
    QString programFolder;
    // What "Yardım" > "Hakkında" tells on every window.
    AboutText about;
};
