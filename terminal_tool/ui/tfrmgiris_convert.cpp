/*
 * Converts a chosen export file on a worker thread: its path goes into Edit1, the worker gets
 * copies of formats, file and folder and reports to memo4 and ProgressBar1, and finishProgress
 * empties the bar afterwards.
 */
#include "tfrmgiris.h"

#include "converted_files.h"
#include "device_work.h"
#include "widget_prompt.h"

#include <QLineEdit>
#include <QPushButton>

void Tfrmgiris::Button3Click() {
    const QString path = chooseExportFile(prompt_, programFolder_);
    // No file chosen: Edit1 keeps its text and nothing runs.
    if (path.isEmpty())
        return;
    Edit1->setText(path);
    applyConversionTextFormats(processTextFormats());

    // The worker gets copies: the window's controls and formats stay on this thread.
    const TextFormats formats = processTextFormats();
    const QString file = Edit1->text().trimmed();
    const QString folder = programFolder_;
    BarProgress* progress = newProgress();
    // Shared so the prompt outlives this method while the worker uses it; Button3 is disabled
    // while it is held.
    auto workPrompt =
        std::make_shared<WorkPrompt>(prompt_, [this](bool held) { Button3->setEnabled(!held); });
    runInBackground(
        this, Button3, false, *workPrompt,
        [this, folder, file, formats, progress, workPrompt] {
            convertExportFileOnce(folder, file, false, formats, *workPrompt, *memo4Sink, *progress);
        },
        [this, progress] { finishProgress(progress); });
}
