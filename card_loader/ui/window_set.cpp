/*
 * Member order builds dm first; both windows take it, and definitions also takes main's prompt.
 */
#include "window_set.h"

namespace cardpush {

WindowSet::WindowSet(const QString& programFolder, Prompt* prompt)
    : main(dm, programFolder, prompt), definitions(dm, main.prompt(), &main) {
    main.setWindows(&definitions);
}

} // namespace cardpush
