// Uploading the cards of N listed people (default 10,000) to emulated terminals of each family;
// each measured run alternated PAIRS times (default 10) with its baseline in the same run, min
// and median of the ratio. Run by hand:
//   bench_credentials [N] [--pairs P] [--family control|sdk] [--window W]
//     one terminal next door, against N request-answer round trips of the control family's
//     sizes over a plain loopback socket to a child process, and against one person at a time
//   bench_credentials --latency MS [N] ...
//     one terminal MS away against one next door: the extra time, in round trips
//   bench_credentials --terminals T --latency MS [N] ...
//     T terminals MS away served at once (--parallel T) against one of them alone
// --window W: requests in flight per link (default the link's); --smoke: 200 people, 2 pairs.
#include "credential_run.h"
#include "emulator_process.h"
#include "prompt.h"
#include "side_by_side.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class CountingSink : public LineSink {
public:
    void clear() override { ok = failed = 0; }
    void addLine(const QString& line) override {
        (line.endsWith(QLatin1String(" ok")) ? ok : failed)++;
    }
    int ok = 0;
    int failed = 0;
};

class SilentPrompt : public Prompt {
public:
    void message(const QString&) override {}
    void warning(const QString&) override {}
    bool confirm(const QString&) override { return false; }
    void error(const QString& text) override { QTextStream(stderr) << text << '\n'; }
    QString openFileName(const QString&, const QString&) override { return {}; }
    QStringList openFileNames(const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

bool readFully(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Seconds for rounds request-answer round trips of the given sizes over loopback TCP to an
// answering child process (two processes, as with the emulator).
double plainRoundTrips(int rounds, std::size_t requestSize, std::size_t answerSize) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int one = 1;
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::accept(listener, nullptr, nullptr);
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::vector<char> request(requestSize), answer(answerSize, 'a');
        while (readFully(fd, request.data(), requestSize))
            if (::write(fd, answer.data(), answerSize) != static_cast<ssize_t>(answerSize))
                break;
        ::_exit(0);
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    std::vector<char> request(requestSize, 'r'), answer(answerSize);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i)
        if (::write(fd, request.data(), requestSize) != static_cast<ssize_t>(requestSize) ||
            !readFully(fd, answer.data(), answerSize))
            break;
    const double seconds = t.nsecsElapsed() / 1e9;
    ::close(fd);
    ::close(listener);
    ::waitpid(child, nullptr, 0);
    return seconds;
}

// Seconds for the listed-persons upload of people cards to the emulated terminals on ports,
// parallel of them at once, window requests in flight per link (0: the link's default); -1
// when a card was not stored.
double upload(const std::vector<quint16>& ports, const QString& deviceType, int people,
              int parallel = 1, int window = 0) {
    CredentialRequest request;
    for (const quint16 port : ports) {
        TerminalValues terminal;
        terminal.ad = QStringLiteral("Bench");
        terminal.source = QStringLiteral("127.0.0.1");
        terminal.port = QString::number(port);
        terminal.deviceNum = QStringLiteral("1");
        terminal.commPassword = QStringLiteral("0");
        terminal.cihaztipi = deviceType;
        request.terminals.append(terminal);
    }
    request.scope = PersonScope::Listed;
    request.kind = CredentialKind::Card;
    request.parallel = parallel;
    for (int i = 1; i <= people; ++i)
        request.persons.append({QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')),
                                QStringLiteral("Kişi %1").arg(i), QString::number(4000000 + i),
                                QString()});
    TNorviControl control;
    std::unique_ptr<TDeviceConnection> sdkConnection;
    std::vector<qint32> enrollData(355, 0);
    CredentialDevices devices{control, sdkConnection, enrollData};
    devices.pipelineWindow = window;
    SilentPrompt prompt;
    CountingSink memo;
    NullProgress progress;
    QElapsedTimer t;
    t.start();
    const RunOutcome outcome = uploadCredentials(request, devices, prompt, memo, progress);
    const double seconds = t.nsecsElapsed() / 1e9;
    const int expected = people * static_cast<int>(ports.size());
    return outcome == RunOutcome::Finished && memo.ok == expected && memo.failed == 0 ? seconds
                                                                                      : -1;
}

// Emulated terminals of a family, each with the given extra arguments.
std::vector<std::unique_ptr<EmulatorProcess>> startTerminals(const char* family, int count,
                                                             const QStringList& arguments) {
    std::vector<std::unique_ptr<EmulatorProcess>> terminals;
    for (int i = 0; i < count; ++i) {
        auto emulator = std::make_unique<EmulatorProcess>();
        EmulatorOptions options;
        options.family = QLatin1String(family);
        options.arguments = arguments;
        if (!emulator->start(EmulatorProcess::defaultState(), options))
            qFatal("%s", qPrintable(emulator->errorText()));
        terminals.push_back(std::move(emulator));
    }
    return terminals;
}

std::vector<quint16> portsOf(const std::vector<std::unique_ptr<EmulatorProcess>>& terminals) {
    std::vector<quint16> ports;
    for (const auto& t : terminals)
        ports.push_back(t->port());
    return ports;
}

QStringList latency(int ms) {
    return {QStringLiteral("--latency"), QString::number(ms)};
}

// Takes "--name VALUE" out of args; fallback when it is not there.
int option(QStringList& args, const char* name, int fallback) {
    const qsizetype at = args.indexOf(QLatin1String(name));
    if (at < 0)
        return fallback;
    const int value = args.value(at + 1).toInt();
    args.remove(at, 2);
    return value;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString only;
    if (const qsizetype at = args.indexOf(QLatin1String("--family")); at >= 0) {
        only = args.value(at + 1);
        args.remove(at, 2);
    }
    int pairs = option(args, "--pairs", 10);
    const int latencyMs = option(args, "--latency", 0);
    const int window = option(args, "--window", 0);
    const int terminalCount = option(args, "--terminals", 0);
    const bool smoke = args.contains(QLatin1String("--smoke"));
    const int people = smoke ? 200 : args.isEmpty() ? 10000 : args.first().toInt();
    if (smoke)
        pairs = 2;
    QTextStream out(stdout);
    out << "people: " << people << Qt::endl;
    int failures = 0;
    const auto check = [&](const char* type, double measured, double baseline) {
        if (measured >= 0 && baseline >= 0)
            return true;
        ++failures;
        out << type << ": FAILED" << Qt::endl;
        return false;
    };
    for (const auto& [family, type] : {std::pair{"control", "SelvanoNorvi"}, {"sdk", "SelvanoR"}}) {
        if (!only.isEmpty() && only != QLatin1String(family))
            continue;
        if (terminalCount > 0) {
            // Many terminals at once against one terminal alone, all latencyMs away.
            const auto terminals = startTerminals(family, terminalCount, latency(latencyMs));
            const std::vector<quint16> ports = portsOf(terminals);
            SideBySide figures;
            for (int pair = 0; pair < pairs; ++pair) {
                const double all =
                    upload(ports, QLatin1String(type), people, terminalCount, window);
                const double one = upload({ports.front()}, QLatin1String(type), people, 1, window);
                if (!check(type, all, one))
                    break;
                figures.add(all, one);
            }
            out << type << ", " << terminalCount << " terminals " << latencyMs
                << " ms away at once against one alone: " << figures.summary() << Qt::endl;
            continue;
        }
        if (latencyMs > 0) {
            // The same upload latencyMs away and next door: the extra time, in round trips.
            const auto far = startTerminals(family, 1, latency(latencyMs));
            const auto near = startTerminals(family, 1, {});
            SideBySide figures;
            for (int pair = 0; pair < pairs; ++pair) {
                const double away = upload(portsOf(far), QLatin1String(type), people, 1, window);
                const double here = upload(portsOf(near), QLatin1String(type), people, 1, window);
                if (!check(type, away, here))
                    break;
                figures.add(away, here);
            }
            const double extra = figures.medianMeasured() - figures.medianBaseline();
            out << type << ", window " << (window > 0 ? window : 0) << ", " << latencyMs
                << " ms away against next door: " << figures.summary() << "; extra "
                << QString::number(extra * 1e3, 'f', 0)
                << " ms = " << QString::number(extra * 1e3 / latencyMs, 'f', 1) << " round trips"
                << Qt::endl;
            continue;
        }
        const auto terminals = startTerminals(family, 1, {});
        const std::vector<quint16> ports = portsOf(terminals);
        SideBySide plainFigures;
        SideBySide oneByOne;
        for (int pair = 0; pair < pairs; ++pair) {
            const double seconds = upload(ports, QLatin1String(type), people, 1, window);
            // Request and answer sizes of one card write of the control family (frame of 20
            // payload bytes, empty answer).
            const double plain = plainRoundTrips(people, 38, 18);
            // One person at a time, as before requests went out pipelined.
            const double single = upload(ports, QLatin1String(type), people, 1, 1);
            if (!check(type, seconds, single))
                break;
            plainFigures.add(seconds, plain);
            oneByOne.add(seconds, single);
        }
        out << type << ", upload against plain round trips: " << plainFigures.summary() << Qt::endl;
        out << type << ", upload against one person at a time: " << oneByOne.summary() << Qt::endl;
    }
    return failures == 0 ? 0 : 1;
}
