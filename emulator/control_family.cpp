/*
 * Serves one ControlTerminal, loaded from a JSON state file, to link sessions. Each session passes
 * its frames to ControlFamily::answer. When the fault plan uses names, answer names the operation;
 * it refuses any operation the plan matches with ErrRefused without involving the terminal, and
 * otherwise lets the terminal answer. After each answer and each closed link, the state is written
 * back whenever the terminal asks for a save. load must succeed before any session answers,
 * because answer and linkClosed dereference terminal_.
 */
#include "control_family.h"

#include "control_codec.h"
#include "device_error.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <cstdio>

using namespace control;

namespace {

QString operationName(const frame::Frame& request) {
    // The numbers at these offsets complete the name where the payload holds them.
    const auto withNumbers = [&request](const char* name, std::initializer_list<std::size_t> at) {
        QString op = QLatin1String(name);
        // Stops at the first offset the payload is too short for, so a cut request keeps just its
        // bare name. The number at offset 8 is appended before the one at offset 0.
        for (const std::size_t offset : at) {
            if (request.payload.size() < offset + 4)
                break;
            const auto begin = request.payload.begin() + static_cast<long>(offset);
            op += QLatin1Char(':') + QString::number(decodeInt(ByteVector(begin, begin + 4)));
        }
        return op;
    };
    switch (request.command) {
    case CmdLink:
        return QStringLiteral("link");
    case CmdSetEnabled:
        return withNumbers("set_enabled", {0});
    case CmdWrite:
        return withNumbers("write", {8, 0});
    case CmdRemove:
        return withNumbers("remove", {8, 0});
    case CmdUnlink:
        return QStringLiteral("unlink");
    case CmdInfo:
        return QStringLiteral("info");
    default:
        return QStringLiteral("command_%1").arg(request.command);
    }
}

class ControlSession : public LinkSession {
public:
    explicit ControlSession(ControlFamily& family) : family_(family) {}
    // Destroying a session is how the family learns that the link ended, whether or not an unlink
    // arrived first.
    ~ControlSession() override { family_.linkClosed(); }
    ControlSession(const ControlSession&) = delete;
    ControlSession& operator=(const ControlSession&) = delete;

    Reply answer(const frame::Frame& request) override { return family_.answer(request); }

private:
    ControlFamily& family_;
};

} // namespace

ControlFamily::ControlFamily(const QString& statePath, const FaultPlan& faults,
                             const QString& serial)
    : path_(statePath), faults_(faults), serial_(serial) {}

bool ControlFamily::load() {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("%1: %2").arg(path_, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        error_ = QStringLiteral("%1: %2").arg(path_, parseError.errorString());
        return false;
    }
    EmulatedIdentity identity = EmulatedIdentity::fromState(doc.object(), path_);
    if (!serial_.isEmpty())
        identity.serial = serial_;
    terminal_ = std::make_unique<ControlTerminal>(doc.object(), identity);
    return true;
}

std::unique_ptr<LinkSession> ControlFamily::newSession() {
    return std::make_unique<ControlSession>(*this);
}

Reply ControlFamily::answer(const frame::Frame& request) {
    Reply reply;
    // Names are computed only when the fault plan works with them.
    if (faults_.namesOperations())
        reply.operation = operationName(request);
    frame::Frame out;
    if (FaultPlan::matches(faults_.refuse, reply.operation)) {
        // The refusal copies the request, so it keeps the request's command, device and sequence
        // and the client can pair it with its request.
        out = request;
        out.status = frame::Refused;
        out.payload = encodeInt(ErrRefused);
    } else {
        out = terminal_->answer(request);
    }
    reply.status = out.status;
    reply.payload = std::move(out.payload);
    // Checked after every answer, so a change is written as soon as the terminal asks for a save.
    saveIfRequested();
    return reply;
}

void ControlFamily::linkClosed() {
    terminal_->linkClosed();
    saveIfRequested();
}

void ControlFamily::saveIfRequested() {
    if (!terminal_->takeSaveRequest())
        return;
    // QSaveFile replaces the file only on commit, so a failed write leaves the previous state file
    // in place. The failure is only reported on stderr.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(terminal_->state()).toJson()) < 0 || !file.commit())
        std::fprintf(stderr, "terminal-emulator: cannot save %s: %s\n", qPrintable(path_),
                     qPrintable(file.errorString()));
}
