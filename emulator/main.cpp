// terminal-emulator: plays one terminal on loopback TCP and, with --pty, on a pseudo-terminal.
#include "emulator_setup.h"
#include "link_server.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

namespace {

int fail(const QString& text) {
    std::fprintf(stderr, "terminal-emulator: %s\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication::setApplicationVersion(QStringLiteral(SELVANO_VERSION));
    EmulatorSetup setup;
    QString error;
    if (!setup.prepare(app.arguments(), error))
        return fail(error);

    LinkServer server(*setup.terminal, setup.faults);
    server.setStallTimeoutMs(setup.stallTimeoutMs);
    server.setLatencyMs(setup.latencyMs);
    if (!server.listen(setup.listen))
        return fail(server.errorText());
    if (!setup.pty.isEmpty() && !server.openPty(setup.pty))
        return fail(server.errorText());
    LinkServer::stopOnTermination();
    std::printf("listening on %s\n", qPrintable(server.listeningAddress()));
    std::fflush(stdout);
    server.run();
    // Ended (SIGTERM, SIGINT): the journal goes into the state file.
    if (setup.family == QLatin1String("sdk") && !setup.state.fold())
        return fail(setup.state.errorText());
    return 0;
}
