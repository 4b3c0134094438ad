#include "tfrmgiris.h"

#include "collection.h"
#include "download.h"
#include "terminal_status_page.h"
#include "widget_prompt.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

// Downloads the connected terminal's records into the record files.
void Tfrmgiris::BitBtn5Click() {
    applyRecordTextFormats(); // they stay in force after the download
    auto download =
        std::make_shared<AttendanceDownload>(session_, programFolder_, currentOptions());
    BarProgress* progress = newProgress();
    showWaiting(session_.terminalName());
    sessionWork_.run(
        BitBtn5, true,
        [this, download, progress](Prompt& prompt) {
            download->run(prompt, *memo4Sink, *progress);
        },
        [this, progress] {
            finishProgress(progress);
            refreshRunLog();
            statusPage->collectionEnded();
        });
}

// Collects the records of every terminal of the list.
void Tfrmgiris::BitBtn11Click() {
    applyRecordTextFormats(); // they stay in force after the run
    auto run = std::make_shared<CollectionRun>(programFolder_, currentOptions());
    BarProgress* progress = newProgress();
    collectionProgress_ = progress;
    auto rowStarted = [this](int index, int total, const TerminalRecord& row) {
        const QString text = QStringLiteral("%1/%2: %3").arg(index + 1).arg(total).arg(row.name);
        runOnUiThread([this, index, text] {
            selectTerminalRow(index);
            showWaiting(text);
        });
    };
    // The run owns the session: the link button waits for it as for any device work.
    sessionWork_.run(
        BitBtn11, true,
        [this, run, progress, rowStarted](Prompt&) {
            run->run(session_, *memo3Sink, *memo4Sink, *progress, rowStarted);
        },
        [this, progress] {
            finishProgress(progress);
            refreshRunLog();
            statusPage->collectionEnded();
        });
}

void Tfrmgiris::BitBtn13Click() {
    if (collectionProgress_)
        collectionProgress_->cancel();
}
