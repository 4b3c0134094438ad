/*
 * Answers modal dialogs from a queue of scripted answers, checked every 20 ms by a timer on the Qt
 * event loop, so answers happen only while events are processed, for example inside a dialog's
 * exec. Each tick looks at the active modal widget; if it is a visible dialog that is not marked
 * to stay open, the tick takes one answer, or accepts when the queue is empty, and records the
 * dialog in seen_. Message boxes are answered with a button click, file dialogs get a path typed
 * in, and other dialogs are accepted or rejected. waitForAnswered keeps the event loop running so
 * the timer can fire while a test waits.
 */
#include "modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

ModalAnswerer::ModalAnswerer(QObject* parent) : QObject(parent) {
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer_.start();
}

void ModalAnswerer::accept() {
    answers_.enqueue(Answer{Answer::Accept, QMessageBox::NoButton, QString(), {}});
}
void ModalAnswerer::reject() {
    answers_.enqueue(Answer{Answer::Reject, QMessageBox::NoButton, QString(), {}});
}
void ModalAnswerer::press(QMessageBox::StandardButton button) {
    answers_.enqueue(Answer{Answer::Press, button, QString(), {}});
}
void ModalAnswerer::choose(const QString& path) {
    answers_.enqueue(Answer{Answer::Choose, QMessageBox::NoButton, path, {}});
}
void ModalAnswerer::handle(std::function<void(QDialog*)> fn) {
    answers_.enqueue(Answer{Answer::Handle, QMessageBox::NoButton, QString(), std::move(fn)});
}

// qWait processes events between checks; returns as soon as seen_ holds n entries, or reports
// failure after timeoutMs.
bool ModalAnswerer::waitForAnswered(int n, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (seen_.size() < n && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    return seen_.size() >= n;
}

void ModalAnswerer::poll() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || leftOpen_.contains(dialog))
        return;
    // Runs before the answer is taken, while the dialog is still shown.
    if (beforeAnswer_)
        beforeAnswer_();
    const Answer answer = answers_.isEmpty()
                              ? Answer{Answer::Accept, QMessageBox::NoButton, QString(), {}}
                              : answers_.dequeue();
    // Only the title is recorded; if the handler leaves the dialog visible, the next tick answers
    // it again with the next queued answer.
    if (answer.kind == Answer::Handle) {
        seen_ << dialog->windowTitle();
        answer.handler(dialog);
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        seen_ << box->windowTitle() + QStringLiteral(": ") + box->text();
        QAbstractButton* button = nullptr;
        switch (answer.kind) {
        case Answer::Press:
            button = box->button(answer.button);
            break;
        // Reject prefers the escape button, then No, then Cancel.
        case Answer::Reject:
            button = box->escapeButton();
            if (!button)
                button = box->button(QMessageBox::No);
            if (!button)
                button = box->button(QMessageBox::Cancel);
            break;
        // Accept and Choose on a message box use its default button, else the first button.
        default:
            button = box->defaultButton();
            if (!button && !box->buttons().isEmpty())
                button = box->buttons().first();
        }
        // With no button found, for example a Press for a button the box lacks, done closes it
        // with Rejected for Reject and Accepted otherwise.
        if (button)
            button->click();
        else
            box->done(answer.kind == Answer::Reject ? QDialog::Rejected : QDialog::Accepted);
        return;
    }
    seen_ << dialog->windowTitle();
    if (auto* files = qobject_cast<QFileDialog*>(dialog); files && answer.kind == Answer::Choose) {
        // Typed into the name field, as a user would: selectFile leaves that field as it is
        // while it has the focus, and the dialog would then refuse to accept.
        if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(answer.path);
        else
            files->selectFile(answer.path);
        static_cast<QDialog*>(files)->accept();
        return;
    }
    // Choose on a dialog that is not a file dialog falls through to accept.
    if (answer.kind == Answer::Reject)
        dialog->reject();
    else
        dialog->accept();
}
