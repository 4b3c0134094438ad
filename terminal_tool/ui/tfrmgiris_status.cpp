#include "tfrmgiris.h"

#include "terminal_status_page.h"
#include "widget_prompt.h"

#include <QTabWidget>

void Tfrmgiris::addStatusPage() {
    statusPage = new TerminalStatusPage(
        programFolder_, prompt_,
        [this](QAbstractButton* button, std::function<void(DeviceSession*)> work,
               std::function<void()> done) {
            // The link serves one thread at a time: while it is open the check waits for other
            // device work and holds it, as any device work does.
            if (session_.isOpen())
                sessionWork_.run(
                    button, false, [this, work](Prompt&) { work(&session_); }, std::move(done));
            else
                runInBackground(
                    this, button, false, prompt_, [work] { work(nullptr); }, std::move(done));
        },
        this);
    PageControl1->addTab(statusPage, QStringLiteral("Terminal Durumu"));
}
