#pragma once
// The emulator's command line and what it sets up (state, faults, family), shared by the
// terminal-emulator program and the tests that serve an emulated terminal in their own process.

#include "fault_plan.h"
#include "link_server.h"
#include "terminal_state.h"

#include <QString>
#include <QStringList>
#include <memory>

struct EmulatorSetup {
    QString statePath;
    QString listen = QStringLiteral("127.0.0.1:0");
    QString pty;
    QString family = QStringLiteral("sdk");
    QString serial; // --serial: the serial number instead of the state file's
    int stallTimeoutMs = DefaultStallTimeoutMs;
    // A round trip added by the link: half of it on the way in, half on the way out.
    int latencyMs = 0;
    TerminalState state;
    FaultPlan faults;
    std::unique_ptr<TerminalFamily> terminal;

    // Reads the arguments (the first is the program's name), loads the state file, adds
    // generated records and builds the fault plan and the family. false with error set.
    bool prepare(const QStringList& arguments, QString& error);
};
