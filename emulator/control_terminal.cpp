/*
 * Emulates a control-family terminal over a JSON state object. The constructor splits the users
 * into a list and a set of enroll numbers, and the credentials into a map from enroll number to
 * backup number to value. answer checks the command range, the login and, for info, the device;
 * handle then applies link, unlink, write-mode switches, credential writes and removals, and a
 * decode failure becomes BadRequest. Each change sets changed_. Leaving write mode or closing the
 * link turns changes into a save request, which takeSaveRequest hands over once; state then
 * rebuilds the JSON from the current users, credentials and write mode.
 */
#include "control_terminal.h"

#include "control_codec.h"
#include "device_error.h"

#include <QJsonArray>
#include <QVariant>

using namespace control;

namespace {

// The number of a key that the state file may hold as a number or as decimal text.
qint32 numberOf(const QJsonValue& value, qint32 fallback) {
    // QJsonValue::toInt gives the fallback for a number that is not whole. Text is trimmed first:
    // 42 and " 42 " both give 42, while "4x" or a missing key gives the fallback.
    if (value.isDouble())
        return value.toInt(fallback);
    bool ok = false;
    const qint32 n = value.toString().trimmed().toInt(&ok);
    return ok ? n : fallback;
}

} // namespace

ControlTerminal::ControlTerminal(const QJsonObject& state, const EmulatedIdentity& identity)
    : state_(state), identity_(identity) {
    deviceNumber_ = numberOf(state.value(QLatin1String("device_number")), 1);
    password_ = numberOf(state.value(QLatin1String("password")), 0);
    writeMode_ = state.value(QLatin1String("write_mode")).toBool(false);
    // take removes the users from state_, so state() inserts the current list instead of a stale
    // copy. The credentials stay in state_ but are overwritten by state().
    userList_ = state_.take(QLatin1String("users")).toArray();
    for (const QJsonValue& user : userList_)
        users_.insert(numberOf(user.toObject().value(QLatin1String("enroll_number")), 0));
    for (const QJsonValue& v : state.value(QLatin1String("credentials")).toArray()) {
        const QJsonObject c = v.toObject();
        // If an enroll/backup pair repeats, the last value wins.
        credentials_[numberOf(c.value(QLatin1String("enroll_number")), 0)]
                    [numberOf(c.value(QLatin1String("backup_number")), 0)] =
                        numberOf(c.value(QLatin1String("value")), 0);
    }
}

frame::Frame ControlTerminal::reply(const frame::Frame& request, std::uint8_t status,
                                    qint32 code) const {
    frame::Frame f;
    f.command = request.command;
    f.device = request.device;
    f.sequence = request.sequence;
    f.status = status;
    // Only a refusal carries a payload: the error code as encodeInt. Every other status has an
    // empty payload.
    if (status == frame::Refused)
        f.payload = encodeInt(code);
    return f;
}

frame::Frame ControlTerminal::answer(const frame::Frame& request) {
    // Treats every number from CmdLink through CmdInfo as a known command.
    const bool known = request.command >= CmdLink && request.command <= CmdInfo;
    if (!known)
        return reply(request, frame::UnknownCommand);
    // Until a link succeeds, every command except CmdLink gets NotLoggedIn.
    if (!loggedIn_ && request.command != CmdLink)
        return reply(request, frame::NotLoggedIn);
    if (request.command == CmdInfo) {
        // Its payload is empty, as unlink's.
        if (!request.payload.empty())
            return reply(request, frame::BadRequest);
        // Info is answered here rather than in handle, because its payload is the encoded
        // information and not an error code.
        if (static_cast<qint32>(request.device) != deviceNumber_)
            return reply(request, frame::Refused, ErrWrongMachine);
        frame::Frame f = reply(request, frame::Ok);
        f.payload = encodeInfo(info());
        return f;
    }
    try {
        const qint32 code = handle(request);
        return reply(request, code == ErrNone ? frame::Ok : frame::Refused, code);
    } catch (const DeviceError&) {
        return reply(request, frame::BadRequest);
    }
}

qint32 ControlTerminal::handle(const frame::Frame& request) {
    const auto device = static_cast<qint32>(request.device);
    switch (request.command) {
    case CmdLink:
        // A failed link also ends an existing login. With the defaults, device 1 and password 0
        // log in.
        loggedIn_ = device == deviceNumber_ && decodeInt(request.payload) == password_;
        return loggedIn_ ? ErrNone : ErrLoginRefused;
    case CmdUnlink:
        // Its payload is empty; anything else is a request of the wrong size.
        if (!request.payload.empty())
            throw DeviceError(DeviceError::Kind::DataFormat,
                              QStringLiteral("unlink carries no payload"));
        // Unlink acts like a closed link: it logs out and turns pending changes into a save
        // request.
        linkClosed();
        return ErrNone;
    default:
        break;
    }
    if (device != deviceNumber_)
        return ErrWrongMachine;
    if (request.command == CmdSetEnabled) {
        const qint32 flag = decodeInt(request.payload);
        if (flag != EnterWriteMode && flag != NormalOperation)
            return ErrBadValue;
        const bool writeMode = flag == EnterWriteMode;
        // Repeating the current mode changes nothing. Leaving write mode requests a save; entering
        // it does not.
        if (writeMode != writeMode_) {
            writeMode_ = writeMode;
            changed_ = true;
            saveRequested_ = saveRequested_ || !writeMode;
        }
        return ErrNone;
    }
    if (request.command == CmdWrite) {
        const WriteRequest w = decodeWrite(request.payload);
        // The payload is decoded before the mode check, so a malformed write is BadRequest even
        // outside write mode.
        if (!writeMode_)
            return ErrNotWriteMode;
        if (w.enrollMachineNumber != deviceNumber_)
            return ErrWrongMachine;
        if (w.backupNumber != BackupCard && w.backupNumber != BackupPassword)
            return ErrBadBackup;
        const bool validValue =
            w.backupNumber == BackupCard ? w.value > 0 : isPasswordValue(w.value);
        if (w.enrollNumber < 1 || !validValue)
            return ErrBadValue;
        // The new user is stored with privilege 1, enabled, and with its enroll number as text,
        // which numberOf reads back.
        if (!users_.contains(w.enrollNumber)) {
            // Registering a credential from software makes the user, as terminals do.
            users_.insert(w.enrollNumber);
            userList_.append(
                QJsonObject{{QStringLiteral("enroll_number"), QString::number(w.enrollNumber)},
                            {QStringLiteral("name"), QString()},
                            {QStringLiteral("privilege"), 1},
                            {QStringLiteral("enabled"), true}});
        }
        // A credential with the same backup number replaces the old value.
        credentials_[w.enrollNumber][w.backupNumber] = w.value;
        changed_ = true;
        return ErrNone;
    }
    // Every command that reaches this point is decoded as a remove.
    const RemoveRequest r = decodeRemove(request.payload);
    if (!writeMode_)
        return ErrNotWriteMode;
    if (r.enrollMachineNumber != deviceNumber_)
        return ErrWrongMachine;
    if (r.backupNumber != BackupCard && r.backupNumber != BackupPassword)
        return ErrBadBackup;
    // No enrollment number below 1 exists: it is a bad value, as in a write, not one missing.
    if (r.enrollNumber < 1)
        return ErrBadValue;
    const auto user = credentials_.find(r.enrollNumber);
    // erase returns 0 when that backup is not set, so a missing user and a missing credential both
    // give ErrNoSuchEnroll.
    if (user == credentials_.end() || user->second.erase(r.backupNumber) == 0)
        return ErrNoSuchEnroll;
    // Keeps only enroll numbers that still have a credential. The user itself stays in userList_.
    if (user->second.empty())
        credentials_.erase(user);
    changed_ = true;
    return ErrNone;
}

TerminalInfo ControlTerminal::info() const {
    TerminalInfo info = identity_.info();
    // Fingerprint and record capacities are reported as unknown.
    info.fingerprints.capacity.reset();
    info.records.capacity.reset();
    // The count includes users created by credential writes.
    info.users.count = static_cast<qint64>(userList_.size());
    qint64 cards = 0;
    qint64 passwords = 0;
    for (const auto& [enrollNumber, values] : credentials_) {
        cards += static_cast<qint64>(values.count(BackupCard));
        passwords += static_cast<qint64>(values.count(BackupPassword));
    }
    info.cards.count = cards;
    info.passwords.count = passwords;
    return info;
}

void ControlTerminal::linkClosed() {
    loggedIn_ = false;
    // Closing the link requests a save only when something changed.
    saveRequested_ = saveRequested_ || changed_;
}

bool ControlTerminal::takeSaveRequest() {
    // Both flags are needed: a write in write mode sets changed_, but nothing is saved until write
    // mode is left or the link closes.
    if (!saveRequested_ || !changed_)
        return false;
    saveRequested_ = false;
    changed_ = false;
    return true;
}

QJsonObject ControlTerminal::state() const {
    QJsonObject state = state_;
    QJsonArray credentials;
    for (const auto& [enrollNumber, values] : credentials_)
        for (const auto& [backupNumber, value] : values)
            credentials.append(QJsonObject{{QStringLiteral("enroll_number"), enrollNumber},
                                           {QStringLiteral("backup_number"), backupNumber},
                                           {QStringLiteral("value"), value}});
    state.insert(QStringLiteral("users"), userList_);
    state.insert(QStringLiteral("credentials"), credentials);
    // The mode is saved with the state, so a reloaded terminal starts in the same mode.
    state.insert(QStringLiteral("write_mode"), writeMode_);
    return state;
}
