// Receive all and send all of a terminal with many users (name, password, card, two
// fingerprints each), over loopback against the emulator; each measured run alternated PAIRS
// times with its baseline in the same run, min and median of the ratio.
//   bench_whole_transfer [--pairs P] [users...]      (default 20 pairs, 100 and 500 users)
//     against the bare protocol calls they are made of, one request at a time (same emulator);
//     against themselves one user at a time; and the detail reads as they would be if each
//     one carried the user list along, against the bare reads
//   bench_whole_transfer --latency MS [--pairs P] [users...]
//     against the same run next door: the extra time of terminals MS away, in round trips

#include "emulator_process.h"
#include "prompt.h"
#include "side_by_side.h"
#include "whole_transfer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

class SilentPrompt : public Prompt {
public:
    void message(const QString&) override {}
    void warning(const QString&) override {}
    bool confirm(const QString&) override { return false; }
    void error(const QString&) override {}
    QString openFileName(const QString&, const QString&) override { return {}; }
    QStringList openFileNames(const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

class NullSink : public LineSink {
public:
    void clear() override {}
    void addLine(const QString&) override {}
};

QJsonObject terminalWith(int users) {
    QJsonObject state = EmulatorProcess::defaultState();
    QJsonArray list;
    const QString fingerprint = QString(QStringLiteral("5a")).repeated(FingerprintTemplateSize);
    for (int i = 1; i <= users; ++i) {
        list.append(
            QJsonObject{{"enroll_number", QString::number(i)},
                        {"name", QStringLiteral("Personel %1").arg(i)},
                        {"password", "1234"},
                        {"card", QString::number(1000000 + i)},
                        {"fingerprints", QJsonObject{{"0", fingerprint}, {"5", fingerprint}}}});
    }
    state.insert("users", list);
    return state;
}

double elapsedMs(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

SideBySide alternate(int pairs, const std::function<void()>& measured,
                     const std::function<void()>& baseline) {
    SideBySide runs;
    for (int i = 0; i < pairs; ++i) {
        const double m = elapsedMs(measured);
        runs.add(m, elapsedMs(baseline));
    }
    return runs;
}

// Connects session to the emulator, window requests in flight (0: the link's default).
bool connect(DeviceSession& session, const EmulatorProcess& emulator, int window = 0) {
    TerminalRecord row;
    row.terminalNo = "1";
    row.tip = "ethernet";
    row.ip = "127.0.0.1";
    row.netPort = QString::number(emulator.port());
    row.password = "0";
    IDevice device = deviceForRow(row);
    device.PipelineWindow = window;
    return session.open(device, {});
}

// What the enrollment window keeps for its transfers, nobody looking.
struct Page {
    SilentPrompt prompt;
    NullSink memo;
    PdksNames names;
    EnrollState state;
    EnrollRowTable rows;
    WholeTransfer transfer(DeviceSession& session) {
        return WholeTransfer(session, state, rows, memo, prompt, names, false);
    }
};

// Two terminals, one holding users and one empty, started with options, and sessions to them
// with window requests in flight; false when one did not come up.
bool startPair(EmulatorProcess& source, EmulatorProcess& target, DeviceSession& from,
               DeviceSession& to, int users, const EmulatorOptions& options = {}, int window = 0) {
    if (!source.start(terminalWith(users), options) || !target.start(terminalWith(0), options)) {
        std::fprintf(stderr, "emulator: %s%s\n", qPrintable(source.errorText()),
                     qPrintable(target.errorText()));
        return false;
    }
    return connect(from, source, window) && connect(to, target, window);
}

// Backup and restore of users users latencyMs away against the same next door.
int againstNextDoor(int users, int pairs, int latencyMs) {
    QTemporaryDir dir;
    EmulatorOptions far;
    far.arguments = QStringList{"--latency", QString::number(latencyMs)};
    EmulatorProcess farSource;
    EmulatorProcess nearSource;
    EmulatorProcess farTarget;
    EmulatorProcess nearTarget;
    DeviceSession fromFar;
    DeviceSession fromNear;
    DeviceSession toFar;
    DeviceSession toNear;
    if (!startPair(farSource, farTarget, fromFar, toFar, users, far) ||
        !startPair(nearSource, nearTarget, fromNear, toNear, users))
        return 1;
    Page page;
    const QString backup = dir.filePath("allenroll.fpt");
    const auto transfer = [&page](DeviceSession& session) { return page.transfer(session); };
    bool complete = true;
    const SideBySide backups = alternate(
        pairs, [&] { complete = transfer(fromFar).receiveAll(backup, QString()) && complete; },
        [&] { complete = transfer(fromNear).receiveAll(backup, QString()) && complete; });
    const SideBySide restores = alternate(
        pairs, [&] { complete = transfer(toFar).sendAll(backup) && complete; },
        [&] { complete = transfer(toNear).sendAll(backup) && complete; });
    const auto extra = [latencyMs](const SideBySide& runs) {
        const double ms = runs.medianMeasured() - runs.medianBaseline();
        return QStringLiteral("; extra %1 ms = %2 round trips")
            .arg(ms, 0, 'f', 0)
            .arg(ms / latencyMs, 0, 'f', 1);
    };
    std::printf("%d users %d ms away against next door\n  backup (receive all): %s%s\n"
                "  restore (send all): %s%s\n",
                users, latencyMs, qPrintable(backups.summary(1)), qPrintable(extra(backups)),
                qPrintable(restores.summary(1)), qPrintable(extra(restores)));
    if (!complete)
        std::printf("  FAILED: a transfer was not complete\n");
    std::fflush(stdout);
    return complete ? 0 : 1;
}

// Busy status, the list read, one detail read per user (with extraData as given), idle status.
void bareReceive(DeviceSession& session, bool carryList) {
    ByteVector property = TDeviceTools::EnrollNumberToBytes("0");
    ByteVector data = NewByteVector(6);
    session.connection().SetDeviceData(16, property, session.device(),
                                       TDeviceTools::ValueToBytes("1", 3));
    session.connection().GetDeviceData(14, property, session.device(), data);
    const std::vector<UserPtr> users = TDeviceTools::BytesToUsers(data);
    if (!carryList)
        data = NewByteVector(6);
    for (const UserPtr& u : users)
        session.connection().GetUserData(1, property, *u, data);
    session.connection().SetDeviceData(16, property, session.device(),
                                       TDeviceTools::ValueToBytes("0", 3));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("SELVANO_BIN_DIR"))
        qputenv("SELVANO_BIN_DIR", QCoreApplication::applicationDirPath().toUtf8());
    std::vector<int> sizes;
    int pairs = 20;
    int latencyMs = 0;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--pairs" && i + 1 < argc)
            pairs = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (QByteArray(argv[i]) == "--latency" && i + 1 < argc)
            latencyMs = QString::fromLocal8Bit(argv[++i]).toInt();
        else
            sizes.push_back(QString::fromLocal8Bit(argv[i]).toInt());
    }
    if (sizes.empty())
        sizes = {100, 500};
    if (latencyMs > 0) {
        int failures = 0;
        for (int users : sizes)
            failures += againstNextDoor(users, pairs, latencyMs);
        return failures == 0 ? 0 : 1;
    }

    for (int users : sizes) {
        QTemporaryDir dir;
        // A terminal serves one link at a time: one pair of terminals for each way of asking.
        EmulatorProcess source;
        EmulatorProcess target;
        EmulatorProcess sourceAgain;
        EmulatorProcess targetAgain;
        DeviceSession from;
        DeviceSession to;
        DeviceSession fromOneByOne;
        DeviceSession toOneByOne;
        if (!startPair(source, target, from, to, users) ||
            !startPair(sourceAgain, targetAgain, fromOneByOne, toOneByOne, users, {}, 1))
            return 1;
        Page page;
        WholeTransfer receive = page.transfer(from);
        WholeTransfer send = page.transfer(to);
        WholeTransfer receiveOneByOne = page.transfer(fromOneByOne);
        WholeTransfer sendOneByOne = page.transfer(toOneByOne);
        const QString backup = dir.filePath("allenroll.fpt");

        const auto bareSend = [&] {
            ByteVector property = NewByteVector(2);
            ByteVector data = NewByteVector(6);
            to.connection().SetDeviceData(16, property, to.device(),
                                          TDeviceTools::ValueToBytes("1", 3));
            for (const UserPtr& u : page.state.loadedUsers)
                to.connection().SetUserData(1, property, *u, data);
            to.connection().SetDeviceData(16, property, to.device(),
                                          TDeviceTools::ValueToBytes("0", 3));
        };
        const SideBySide received = alternate(
            pairs, [&] { receive.receiveAll(backup, QString()); },
            [&] { bareReceive(from, false); });
        const SideBySide carried = alternate(
            pairs, [&] { bareReceive(from, true); }, [&] { bareReceive(from, false); });
        const SideBySide sent = alternate(
            pairs, [&] { send.sendAll(backup); }, bareSend);
        const SideBySide receivedOneByOne = alternate(
            pairs, [&] { receive.receiveAll(backup, QString()); },
            [&] { receiveOneByOne.receiveAll(backup, QString()); });
        const SideBySide sentOneByOne = alternate(
            pairs, [&] { send.sendAll(backup); }, [&] { sendOneByOne.sendAll(backup); });
        std::printf("%d users\n  receive all against the bare calls: %s\n"
                    "  detail reads carrying the list against the bare calls: %s\n"
                    "  send all against the bare writes: %s\n"
                    "  receive all against itself one user at a time: %s\n"
                    "  send all against itself one user at a time: %s\n",
                    users, qPrintable(received.summary(1)), qPrintable(carried.summary(1)),
                    qPrintable(sent.summary(1)), qPrintable(receivedOneByOne.summary(1)),
                    qPrintable(sentOneByOne.summary(1)));
        std::fflush(stdout);
    }
    return 0;
}
