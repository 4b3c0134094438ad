#pragma once
// cardpush's windows as the program makes them, in its order: the data module, the main window
// (whose creation starts the terminal control, connects to the database and fills the look-up
// lists) and the terminal definition window. The program, the screenshots and the window tests
// all build it here.

#include "tfrmdmmysql.h"
#include "tfrmgiris.h"
#include "tfrmterminaltanimlama.h"

class Prompt;

namespace cardpush {

class WindowSet {
public:
    // Settings.ini is read from programFolder. prompt: the boxes of every window (a test's own);
    // null: the main window's message boxes.
    explicit WindowSet(const QString& programFolder, Prompt* prompt = nullptr);
    WindowSet(const WindowSet&) = delete;
    WindowSet& operator=(const WindowSet&) = delete;

    TfrmDMMYSQL dm;
    Tfrmgiris main;
    TfrmTerminalTanimlama definitions;
};

} // namespace cardpush
