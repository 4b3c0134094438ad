// "Cihaza Yükle" (BitBtn1) and "Cihazdan Sil" (BitBtn2) of cardpush's main window: the window's
// choices are read here, the run itself is credential_run.h's.

#include "credential_check.h"
#include "credential_run.h"
#include "text_escape.h"
#include "tfrmgiris.h"
#include "widget_prompt.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>

namespace cardpush {

const QString Tfrmgiris::kStopText =
    QStringLiteral("İşlem durduruluyor: terminal normal çalışmaya döndürülüp bağlantı "
                   "kapatılacak.");
const QString Tfrmgiris::kStoppingText =
    QStringLiteral("İşlem durduruluyor: terminal normal çalışmaya döndürülüp bağlantı "
                   "kapatıldıktan sonra program kapanacak.");

namespace {

// Which terminal and which person a run is at, in the status bar, a few times a second.
class StatusProgress : public Progress {
public:
    StatusProgress(QStatusBar* bar, qint64 personsPerTerminal)
        : bar_(bar), perTerminal_(std::max<qint64>(1, personsPerTerminal)) {
        shown_.start();
    }

    void step(qint64 done, qint64 total) override {
        // Once stopping, the status bar says so and is not overwritten.
        if (cancelled() || (done < total && shown_.elapsed() < 100))
            return;
        shown_.restart();
        const qint64 at = std::max<qint64>(0, done - 1);
        QString text =
            QStringLiteral("Terminal %1/%2").arg(at / perTerminal_ + 1).arg(total / perTerminal_);
        if (perTerminal_ > 1)
            text += QStringLiteral("  Personel %1/%2")
                        .arg(done == 0 ? 0 : at % perTerminal_ + 1)
                        .arg(perTerminal_);
        QMetaObject::invokeMethod(
            bar_, [bar = bar_, text] { bar->showMessage(text); }, Qt::QueuedConnection);
    }

private:
    QPointer<QStatusBar> bar_;
    qint64 perTerminal_;
    QElapsedTimer shown_;
};

} // namespace

void Tfrmgiris::BitBtn1Click() {
    runCredentials(true);
}

void Tfrmgiris::BitBtn2Click() {
    runCredentials(false);
}

bool Tfrmgiris::removalConfirmed(const CredentialRequest& request) {
    // Nothing to remove, or a run that will say why it does not start: nothing to ask.
    if (request.terminals.isEmpty() || request.persons.isEmpty() ||
        !credentialRunProblems(request, CredentialOperation::Remove).isEmpty())
        return true;
    const QString what =
        request.kind == CredentialKind::Card ? QStringLiteral("kartı") : QStringLiteral("şifresi");
    const QString people =
        request.scope == PersonScope::Listed
            ? QStringLiteral("%1 personelin").arg(request.persons.size())
            : QStringLiteral("1 personelin (%1 %2)")
                  .arg(escapeControlCharacters(request.persons.first().kartno.trimmed()),
                       escapeControlCharacters(request.persons.first().isim.trimmed()));
    return prompt_.confirm(QStringLiteral("%1 terminalden %2 %3 silinecek. Silinsin mi?")
                               .arg(request.terminals.size())
                               .arg(people, what));
}

void Tfrmgiris::runCredentials(bool upload) {
    if (!databaseReady(upload ? QStringLiteral("Cihaza Yükle") : QStringLiteral("Cihazdan Sil")))
        return;
    // Choices saved since the list was loaded count for an upload; a removal works on the
    // terminals as shown.
    if (upload && !LoadChosenTerminals())
        return;
    if (!enrollData_)
        enrollData_.emplace(355, 0);

    auto request = std::make_shared<CredentialRequest>();
    request->scope = RadioButton2->isChecked() ? PersonScope::Listed : PersonScope::SelectedPerson;
    request->kind = RadioButton10->isChecked() ? CredentialKind::Password : CredentialKind::Card;
    request->terminals = chosenTerminals(dm_.qrycihaz);
    request->persons = credentialPersons(dm_.qryper, request->scope, DBGrid2->currentIndex().row());
    // All chosen terminals at once, up to the limit of Settings.ini.
    request->parallel = parallelTerminals(programFolder_ + QStringLiteral("Settings.ini"));
    if (!upload && !removalConfirmed(*request))
        return;

    auto memo = std::make_shared<MemoSink>(Memo5);
    auto progress = std::make_shared<StatusProgress>(
        statusBar(), request->scope == PersonScope::Listed ? request->persons.size() : 1);
    runProgress_ = progress;
    auto devices = std::make_shared<CredentialDevices>(
        CredentialDevices{NorviControl1, sdkConnection_, *enrollData_});
    auto outcome = std::make_shared<RunOutcome>(RunOutcome::Stopped);
    // Both runs talk through the one terminal control: the other button waits too.
    QPushButton* other = upload ? BitBtn2 : BitBtn1;
    other->setEnabled(false);
    Durdur->setEnabled(true);
    Prompt& prompt = prompt_;
    running_ = true;
    runInBackground(
        this, upload ? BitBtn1 : BitBtn2, true, prompt_,
        [request, devices, memo, progress, outcome, upload, &prompt] {
            *outcome = upload ? uploadCredentials(*request, *devices, prompt, *memo, *progress)
                              : removeCredentials(*request, *devices, prompt, *memo, *progress);
        },
        // memo lives on until here, so that the lines it still has to show are shown.
        [this, other, request, memo, outcome] {
            running_ = false;
            runProgress_.reset();
            other->setEnabled(true);
            Durdur->setEnabled(false);
            statusBar()->clearMessage();
            // The run's own lines, posted before it ended, are in the memo by now.
            if (*outcome == RunOutcome::Cancelled)
                Memo5->appendPlainText(QStringLiteral("İşlem durduruldu: sonraki personele ve "
                                                      "terminallere dokunulmadı."));
            // The listed run walks the grid down to its last row.
            if (request->scope == PersonScope::Listed && !request->persons.isEmpty())
                DBGrid2->selectRow(dm_.qryper.rowCount() - 1);
            if (closeAfterRun_)
                close();
        });
}

void Tfrmgiris::stopRun(const QString& status) {
    if (!running_)
        return;
    // The one way to stop: the run looks at the flag before each person and each terminal.
    runProgress_->cancel();
    Durdur->setEnabled(false);
    // After the run's last progress message, which may be on its way.
    QMetaObject::invokeMethod(
        statusBar(), [bar = statusBar(), status] { bar->showMessage(status); },
        Qt::QueuedConnection);
}

void Tfrmgiris::DurdurClick() {
    stopRun(kStopText);
}

void Tfrmgiris::closeEvent(QCloseEvent* event) {
    if (running_) {
        // The run uses the terminal control and the SDK connection this window owns: it stops
        // as "Durdur" stops it, and the window closes after it.
        stopRun(kStoppingText);
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace cardpush
