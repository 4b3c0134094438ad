#pragma once
// An emulated terminal served inside the test's own process over in-memory transports: the
// same state file, families, fault plan and framed link as the terminal-emulator program, with
// no process and no socket. Each connect() is one conversation, served on a thread of its own
// once the conversation before it has ended.

#include "emulator_process.h"
#include "link_server.h"

#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class DeviceSession;
class Transport;
struct EmulatorSetup;
struct IDevice;

class EmulatorLink {
public:
    EmulatorLink();
    ~EmulatorLink();
    EmulatorLink(const EmulatorLink&) = delete;
    EmulatorLink& operator=(const EmulatorLink&) = delete;

    // Writes state to a temporary file and prepares the terminal with the options' family and
    // arguments (as the program takes them: "--latency MS" gives the in-memory link that round
    // trip); false (see errorText()) when it cannot.
    bool start(const QJsonObject& state = EmulatorProcess::defaultState(),
               const EmulatorOptions& options = {});
    // The client's end of a new conversation with the terminal.
    std::unique_ptr<Transport> connect();
    // Ends every conversation still served.
    void stop();

    QString statePath() const;
    // What the terminal holds after its last answer (state file and journal).
    QJsonObject state() const;
    QString errorText() const { return error_; }

private:
    QTemporaryDir dir_;
    std::unique_ptr<EmulatorSetup> setup_;
    std::mutex familyLock_;
    std::mutex conversationLock_;
    StopSignal stop_;
    std::vector<std::shared_ptr<Transport>> served_;
    std::vector<std::thread> threads_;
    QString error_;
};

// The device object of the emulated terminal's default log-in (how it is reached does not
// matter: the transport is handed in).
IDevice memoryDevice();

// Logs session in over a new conversation with the terminal, with memoryDevice() and window
// requests in flight (0: the link's default); true when logged in.
bool openSession(DeviceSession& session, EmulatorLink& emulator, int window = 0);
