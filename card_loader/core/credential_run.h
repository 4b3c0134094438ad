#pragma once
// Writing card numbers or passwords of PDKS personnel onto the chosen terminals ("Cihaza
// Yükle"), and removing them ("Cihazdan Sil"), on both terminal families: "SelvanoNorvi"
// through the terminal control, "SelvanoR" through the terminal SDK. Every outcome is one line
// of Memo5.

#include "credential_request.h"
#include "norvi_control.h"
#include "sdk.h"

#include <QString>
#include <QVector>
#include <functional>
#include <memory>

class LineSink;
class Progress;
class Prompt;

// What the main window keeps between runs: the terminal control NorviControl1, the last SDK
// connection object (closed), and the enroll-data buffer passed to every WriteEnrollment.
struct CredentialDevices {
    TNorviControl& control;
    std::unique_ptr<TDeviceConnection>& sdkConnection;
    std::vector<qint32>& enrollData;
    // Longest wait for a terminal's connection and for each answer.
    int timeoutMs = 5000;
    // Opens the link to a chosen terminal; empty: TCP/IP to its Source and port. Tests hand in
    // other links.
    std::function<std::unique_ptr<Transport>(const TerminalValues&)> openLink = nullptr;
    // Requests in flight at once over a terminal's link (0: the link's default; 1: one person
    // at a time).
    int pipelineWindow = 0;
};

// How many chosen terminals the window's runs serve at once: [Options] paralelTerminal of
// Settings.ini, a whole number from 1 to MaxParallelTerminals; without it (or with another
// value) DefaultParallelTerminals.
constexpr int DefaultParallelTerminals = 16;
constexpr int MaxParallelTerminals = 64;
int parallelTerminals(const QString& settingsPath);

// How a run ended: every chosen terminal done, an error stopped it (already shown through
// the prompt; the lines logged before it stay), or progress.cancelled() stopped it at the next
// person, after the terminals in hand were switched back to normal operation and let go.
enum class RunOutcome { Finished, Stopped, Cancelled };

// The run of "Cihaza Yükle" after qrycihaz has been re-run. Memo5 is emptied first. A run
// that would stop half-way does not start (credential_check.h).
// failedTerminals (when given): how many terminals logged a failure (no link, write mode
// refused, a person not written).
RunOutcome uploadCredentials(const CredentialRequest& request, CredentialDevices& devices,
                             Prompt& prompt, LineSink& memo, Progress& progress,
                             int* failedTerminals = nullptr);

// The run of "Cihazdan Sil" over qrycihaz as last loaded. Memo5 is emptied first; like the
// upload, it does not start when it would stop half-way.
RunOutcome removeCredentials(const CredentialRequest& request, CredentialDevices& devices,
                             Prompt& prompt, LineSink& memo, Progress& progress,
                             int* failedTerminals = nullptr);

// "Bağlantı Kontrol": links to the terminal with the row's values as a run does, says whether
// it answered, and lets go: SelvanoR terminals through the SDK, SelvanoNorvi ones through the
// terminal control; other types cannot be reached from cardpush. Values that are not whole
// numbers are reported as errors (terminalValueProblems).
void CheckTerminalConnection(const TerminalValues& terminal, Prompt& prompt);
