#include "window_set.h"

namespace {

// The main window's start-up steps run before the secondary windows are made.
WindowContext startedUp(Tfrmgiris& main) {
    main.FormCreate();
    return main.context();
}

} // namespace

WindowSet::WindowSet(const QString& programFolder, Prompt& prompt)
    : dm(programFolder), main(dm, prompt, programFolder), editor(startedUp(main), &main),
      enrollForm(main.context(), &main), bellForm(main.context(), &main) {
    main.setWindows(&editor, &enrollForm, &bellForm);
}
