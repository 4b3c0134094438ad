#pragma once
// How the windows run work that reaches a terminal: the user reads a failure in Turkish, and
// the controls held while the work runs are given back whenever the work shows a box.

#include "prompt.h"

#include <QList>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QObject;
class QWidget;

// The prompt an operation on a worker talks through. While one of its boxes is open, the
// controls it holds are released (hold(false)) and the normal cursor shown: the box is modal,
// so nothing can be pressed meanwhile, and a closing result is not shown over buttons that still
// wait. They are held again (hold(true)) when the box closes, for the work may go on.
class WorkPrompt : public Prompt {
public:
    WorkPrompt(Prompt& inner, std::function<void(bool held)> hold);

    void message(const QString& text) override;
    void warning(const QString& text) override;
    bool confirm(const QString& text) override;
    void error(const QString& text) override;
    QString openFileName(const QString& folder, const QString& filter) override;
    QStringList openFileNames(const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& folder, const QString& proposedName,
                         const QString& filter) override;

private:
    // Runs show on the window thread with the controls released.
    void released(const std::function<void()>& show);

    Prompt& inner_;
    std::function<void(bool)> hold_;
};

// Runs work; a terminal failure escaping it goes on as an error with the Turkish sentence for
// its kind (the English text is for logs only).
void withTurkishDeviceErrors(const std::function<void()>& work);

// Device work of a window that holds one link, run off the window thread (runInBackground).
// The controls that could reach the link or close it wait meanwhile, so it is never shared by
// two threads nor closed under the work; the work talks through a WorkPrompt that gives them
// back while a box is open, and they get back the state they had when it ends.
class HeldDeviceWork {
public:
    HeldDeviceWork(QWidget* window, Prompt& prompt);
    // The controls to hold, named once when the window has them.
    void setControls(const QList<QObject*>& controls);
    void run(QAbstractButton* button, bool busyCursor, std::function<void(Prompt&)> work,
             std::function<void()> done = {});

private:
    QWidget* window_;
    Prompt& prompt_;
    QList<QPointer<QObject>> controls_;
};
