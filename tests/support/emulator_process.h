#pragma once
// Runs build/bin/terminal-emulator for a test: writes the state file, starts the process on a
// free loopback port (and a pseudo-terminal if asked), and reads the state file back.

#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

struct EmulatorOptions {
    QString family = QStringLiteral("sdk");
    bool pty = false;
    // Further command-line options, e.g. {"--refuse", "set_device_data:16"}.
    QStringList arguments;
};

// Writes the state a terminal starts from to path, dropping a journal left beside it (the new
// state replaces the old one whole); false with error set when it cannot.
bool writeStartState(const QString& path, const QJsonObject& state, QString& error);

class EmulatorProcess {
public:
    EmulatorProcess();
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // A terminal with device number 1, password "0", a fixed clock and no users or records.
    static QJsonObject defaultState();

    // Writes state to a temporary file and starts the emulator; waits for its
    // "listening on" line. false (see errorText()) when it did not come up.
    bool start(const QJsonObject& state = defaultState(), const EmulatorOptions& options = {});
    // Starts again on the state file (and journal) the last run left, as after a restart.
    bool resume(const EmulatorOptions& options = {});
    // Ends the emulator with SIGTERM; one that has not ended after 3 s is killed. True when it
    // ended by itself (or was not running).
    bool stop();

    quint16 port() const { return port_; }
    QString statePath() const;
    // What the terminal holds after its last answer: the state file with the journal of the
    // open link applied.
    QJsonObject state() const;
    // The pseudo-terminal's symbolic link (empty without options.pty).
    QString ptyPath() const { return ptyPath_; }
    qint64 processId() const { return process_.processId(); }
    QString errorText() const { return error_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    QString ptyPath_;
    QString error_;
};
