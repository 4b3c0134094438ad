#include "device_work.h"

#include "device_error.h"
#include "widget_prompt.h"

#include <QApplication>
#include <stdexcept>

WorkPrompt::WorkPrompt(Prompt& inner, std::function<void(bool held)> hold)
    : inner_(inner), hold_(std::move(hold)) {}

void WorkPrompt::released(const std::function<void()>& show) {
    runOnUiThread([&] {
        hold_(false);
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

void withTurkishDeviceErrors(const std::function<void()>& work) {
    try {
        work();
    } catch (const DeviceError& e) {
        throw std::runtime_error(e.userText().toStdString());
    }
}
