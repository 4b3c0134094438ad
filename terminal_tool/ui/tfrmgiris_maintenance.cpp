// Clock, administrator cancel, fingerprint wipe and the openers of the bell and enrollment
// windows.
#include "tfrmgiris.h"

#include "admin_cancel.h"
#include "clock.h"
#include "tenrollform.h"
#include "terminal_registry.h"
#include "tfrmzil.h"
#include "wipe.h"

#include <QAction>
#include <QPushButton>

namespace {

// Modal secondary windows stand in for the main window while they are open.
void showInstead(Tfrmgiris& form, QDialog& window) {
    form.hide();
    window.exec();
    form.show();
}

} // namespace

void Tfrmgiris::BitBtn6Click() {
    sessionWork_.run(nullptr, true, [this](Prompt& prompt) { setDeviceClock(session_, prompt); });
}

void Tfrmgiris::BitBtn7Click() {
    sessionWork_.run(nullptr, true, [this](Prompt& prompt) { readDeviceClock(session_, prompt); });
}

void Tfrmgiris::BitBtn8Click() {
    sessionWork_.run(nullptr, true, [this](Prompt& prompt) {
        // Qt connections belong to their thread: the worker opens its own.
        TerminalRegistry store(programFolder_ + QStringLiteral("Data.db"));
        cancelAdministrators(session_, store.database(), prompt);
    });
}

void Tfrmgiris::BitBtn9Click() {
    showInstead(*this, *bellForm_);
}

void Tfrmgiris::BitBtn10Click() {
    enrollForm_->setTerminalName(session_.terminalName());
    showInstead(*this, *enrollForm_);
}

void Tfrmgiris::erminaldeTanmlTmParmakizleriniSil1Click() {
    sessionWork_.run(nullptr, false,
                     [this](Prompt& prompt) { wipeAllEnrollments(session_, prompt); });
}
