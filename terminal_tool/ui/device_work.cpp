/*
 * Runs a window's terminal work off the window thread while chosen controls are disabled.
 * HeldDeviceWork::run records each live control's enabled state, disables them, and gives the work
 * a WorkPrompt whose every box is shown on the window thread with the controls restored to those
 * states and the normal cursor, then disabled again. When the work ends the controls get their
 * recorded states back and done runs guarded. DeviceError thrown by work or done reaches the
 * prompt as std::runtime_error with the error's user text.
 */
#include "device_work.h"

#include "device_error.h"
#include "widget_prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPair>
#include <memory>
#include <stdexcept>

WorkPrompt::WorkPrompt(Prompt& inner, std::function<void(bool held)> hold)
    : inner_(inner), hold_(std::move(hold)) {}

// hold_(false) restores each control's recorded state, not plain enabled, so a control that was
// disabled before run stays disabled while the box is open.
void WorkPrompt::released(const std::function<void()>& show) {
    runOnUiThread([&] {
        hold_(false);
        // A busy cursor is swapped for the arrow only while the box shows, and restored after it
        // closes.
        const bool busyCursor = QApplication::overrideCursor() != nullptr;
        if (busyCursor)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
        show();
        if (busyCursor)
            QApplication::restoreOverrideCursor();
        hold_(true);
    });
}

void WorkPrompt::message(const QString& text) {
    released([&] { inner_.message(text); });
}

void WorkPrompt::warning(const QString& text) {
    released([&] { inner_.warning(text); });
}

// yes stays false unless the inner prompt answers.
bool WorkPrompt::confirm(const QString& text) {
    bool yes = false;
    released([&] { yes = inner_.confirm(text); });
    return yes;
}

void WorkPrompt::error(const QString& text) {
    released([&] { inner_.error(text); });
}

QString WorkPrompt::openFileName(const QString& folder, const QString& filter) {
    QString name;
    released([&] { name = inner_.openFileName(folder, filter); });
    return name;
}

QStringList WorkPrompt::openFileNames(const QString& folder, const QString& filter) {
    QStringList names;
    released([&] { names = inner_.openFileNames(folder, filter); });
    return names;
}

QString WorkPrompt::saveFileName(const QString& folder, const QString& proposedName,
                                 const QString& filter) {
    QString name;
    released([&] { name = inner_.saveFileName(folder, proposedName, filter); });
    return name;
}

// The catch rethrows a std::runtime_error carrying the user text, so code above sees a plain
// runtime error and no longer the DeviceError type.
void withTurkishDeviceErrors(const std::function<void()>& work) {
    try {
        work();
    } catch (const DeviceError& e) {
        throw std::runtime_error(e.userText().toStdString());
    }
}

HeldDeviceWork::HeldDeviceWork(QWidget* window, Prompt& prompt)
    : window_(window), prompt_(prompt) {}

// Kept as QPointer so a control deleted later is skipped by run.
void HeldDeviceWork::setControls(const QList<QObject*>& controls) {
    controls_.clear();
    for (QObject* control : controls)
        controls_.append(control);
}

void HeldDeviceWork::run(QAbstractButton* button, bool busyCursor,
                         std::function<void(Prompt&)> work, std::function<void()> done) {
    // The snapshot is taken per run, so each run restores the states controls had just before it.
    QList<QPair<QPointer<QObject>, bool>> held;
    for (const QPointer<QObject>& control : controls_)
        if (control)
            held.append({control, control->property("enabled").toBool()});
    const auto hold = [held](bool holding) {
        for (const auto& [control, enabled] : held)
            if (control)
                control->setProperty("enabled", holding ? false : enabled);
    };
    hold(true);
    // Shared so the WorkPrompt lives as long as the work lambda that holds a copy, past the end of
    // run.
    auto workPrompt = std::make_shared<WorkPrompt>(prompt_, hold);
    runInBackground(
        window_, button, busyCursor, *workPrompt,
        [work = std::move(work), workPrompt] {
            withTurkishDeviceErrors([&] { work(*workPrompt); });
        },
        [this, hold, done = std::move(done)] {
            hold(false);
            if (done)
                runGuarded(prompt_, [&] { withTurkishDeviceErrors(done); });
        });
}
