#pragma once
// SelvanoR's windows as the program makes them, in its order: the data module, the main window
// (whose start-up steps run before the others exist), the terminal editor, the enrollment window
// and the bell window. The program, the screenshots and the window tests all build it here.

#include "tenrollform.h"
#include "tfrmdm.h"
#include "tfrmgiris.h"
#include "tfrmyeni.h"
#include "tfrmzil.h"

class Prompt;

class WindowSet {
public:
    // prompt: the boxes of every window (the program's WidgetPrompt, a test's own).
    WindowSet(const QString& programFolder, Prompt& prompt);
    WindowSet(const WindowSet&) = delete;
    WindowSet& operator=(const WindowSet&) = delete;

    TfrmDM dm;
    Tfrmgiris main;
    Tfrmyeni editor;
    TEnrollForm enrollForm;
    Tfrmzil bellForm;
};
