#pragma once
// What an emulated terminal says about itself in its information answer, besides what it
// holds: serial number, model, firmware and capacities, from the state file's keys "serial",
// "model", "firmware" and "capacities" (docs/emulator.md). A terminal without a "serial" gets
// one made from its state file's path, so two emulated terminals differ and one keeps its own
// across restarts.

#include "terminal_info.h"

#include <QJsonObject>
#include <QString>

struct EmulatedIdentity {
    QString serial;
    QString model = QStringLiteral("SVR100");
    QString firmware = QStringLiteral("terminal-emulator");
    // Capacities as the state file gives them (any number, 0 included: tests make hostile
    // answers with them).
    qint64 userCapacity = 10000;
    qint64 fingerprintCapacity = 20000;
    qint64 cardCapacity = 10000;
    qint64 passwordCapacity = 10000;
    qint64 recordCapacity = 1000000;

    static EmulatedIdentity fromState(const QJsonObject& state, const QString& statePath);
    // "EM" and eight hexadecimal digits of the path's checksum.
    static QString serialForPath(const QString& statePath);

    // The information answer with these fields and the capacities filled in; the caller adds
    // counts, clock and position.
    TerminalInfo info() const;
};
