/*
 * Runs the terminal-emulator program as a child process for one test. start() writes the state
 * file and hands over to resume(), which launches the program on a loopback port the system picks
 * and reads that port from its first output line. Both first call stop(), so one object drives at
 * most one process at a time. state() reads the file back with the journal applied.
 */
#include "emulator_process.h"

#include "state_journal.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <csignal>
#include <sys/prctl.h>

EmulatorProcess::EmulatorProcess() = default;

EmulatorProcess::~EmulatorProcess() {
    stop();
}

QJsonObject EmulatorProcess::defaultState() {
    return QJsonObject{{QStringLiteral("device_number"), 1},
                       {QStringLiteral("password"), QStringLiteral("0")},
                       {QStringLiteral("clock"), QStringLiteral("2024-03-05 09:07:00")},
                       {QStringLiteral("users"), QJsonArray()},
                       {QStringLiteral("records"), QJsonArray()}};
}

QString EmulatorProcess::statePath() const {
    return dir_.filePath(QStringLiteral("state.json"));
}

bool writeStartState(const QString& path, const QJsonObject& state, QString& error) {
    // The journal is removed before the new state is written; otherwise readStateWithJournal would
    // replay the old run's changes on top of it.
    QFile::remove(journalPath(path));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(state).toJson()) < 0) {
        error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

bool EmulatorProcess::start(const QJsonObject& state, const EmulatorOptions& options) {
    stop();
    return writeStartState(statePath(), state, error_) && resume(options);
}

bool EmulatorProcess::resume(const EmulatorOptions& options) {
    stop();
    // Port 0 lets the system choose a free port, which is why the real port has to be parsed from
    // the emulator's first line below.
    QStringList args{QStringLiteral("--state"),  statePath(),
                     QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                     QStringLiteral("--family"), options.family};
    ptyPath_.clear();
    if (options.pty) {
        ptyPath_ = dir_.filePath(QStringLiteral("tty"));
        args << QStringLiteral("--pty") << ptyPath_;
    }
    args += options.arguments;
    const QString program =
        qEnvironmentVariable("SELVANO_BIN_DIR") + QStringLiteral("/terminal-emulator");
    process_.setProgram(program);
    process_.setArguments(args);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test killed on time-out must not leave its terminal running.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.start();
    if (!process_.waitForStarted(5000)) {
        error_ = QStringLiteral("cannot start %1: %2").arg(program, process_.errorString());
        return false;
    }
    // A terminal that first generates or loads a large log takes its time to come up, more so
    // under the sanitizers on a loaded machine.
    const bool largeLog = options.arguments.contains(QStringLiteral("--generate-records")) ||
                          QFileInfo(statePath()).size() > 1024 * 1024;
    const QDeadlineTimer deadline(largeLog ? 180000 : 10000);
    // The wait fails as soon as the deadline passes or the process exits, so a crashed emulator is
    // caught without waiting out the full time.
    while (!process_.canReadLine()) {
        if (deadline.hasExpired() || process_.state() != QProcess::Running) {
            error_ = QStringLiteral("%1 did not report its address").arg(program);
            stop();
            return false;
        }
        // Waits only for the time left, at least 1 ms, and then checks for a whole line again.
        process_.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    const QString prefix = QStringLiteral("listening on ");
    bool ok = false;
    if (line.startsWith(prefix))
        port_ = static_cast<quint16>(line.section(QLatin1Char(':'), -1).toUInt(&ok));
    if (!ok) {
        error_ = QStringLiteral("unexpected first line \"%1\"").arg(line);
        stop();
        return false;
    }
    return true;
}

bool EmulatorProcess::stop() {
    if (process_.state() == QProcess::NotRunning)
        return true;
    process_.terminate();
    if (process_.waitForFinished(3000))
        return true;
    // Reached only when SIGTERM did not end the process within 3 s. Returns false even when the
    // kill succeeds, so callers can tell that the emulator did not stop by itself.
    process_.kill();
    process_.waitForFinished(3000);
    return false;
}

QJsonObject EmulatorProcess::state() const {
    // While a link is open the latest changes are still in the journal beside the file.
    return readStateWithJournal(statePath());
}
