#include "norvi_control.h"

#include "control_codec.h"
#include "device_error.h"
#include "framed_link.h"

using namespace control;

struct TNorviControl::Impl {
    std::unique_ptr<FramedLink> link;
    qint32 machine = 0;
    int timeoutMs = 5000;
    qint32 lastError = ErrNone;
    bool writeMode = false;
    // A switch back to normal operation not sent yet: callers switch back after every person
    // and into write mode again before the next, so the pair is dropped instead of costing two
    // round trips. It is sent before any other call and when the link closes.
    bool enablePending = false;

    void dropLink() {
        link.reset();
        writeMode = false;
        enablePending = false;
    }

    // One request and its answer. true = done (its payload in answerPayload, when given);
    // false = refused or failed, lastError says why.
    bool call(std::uint8_t command, qint32 device, const ByteVector& payload,
              ByteVector* answerPayload = nullptr) {
        if (!link || !link->isOpen()) {
            lastError = ErrNotLinked;
            return false;
        }
        FramedLink::Answer answer;
        try {
            answer = link->call(command, static_cast<std::uint32_t>(device), payload);
        } catch (const DeviceError&) {
            lastError = ErrLinkLost;
            dropLink();
            return false;
        }
        switch (answer.status) {
        case frame::Ok:
            lastError = ErrNone;
            if (answerPayload)
                *answerPayload = std::move(answer.payload);
            return true;
        case frame::Refused:
            try {
                lastError = decodeInt(answer.payload);
            } catch (const DeviceError&) {
                lastError = ErrProtocol;
            }
            return false;
        case frame::NotLoggedIn:
            lastError = ErrNotLinked;
            return false;
        default:
            lastError = ErrProtocol;
            return false;
        }
    }

    bool setEnabled(qint32 device, qint32 flag) {
        const bool ok = call(CmdSetEnabled, device, encodeInt(flag));
        if (ok && (flag == 0 || flag == 1))
            writeMode = flag == 0;
        return ok;
    }

    void sendPendingEnable() {
        if (!enablePending)
            return;
        enablePending = false;
        setEnabled(machine, 1);
    }
};

TNorviControl::TNorviControl() : impl_(std::make_unique<Impl>()) {}

TNorviControl::~TNorviControl() {
    CloseLink();
}

void TNorviControl::StartControl() {
    impl_->lastError = ErrNone;
}

bool TNorviControl::OpenTcpLink(qint32 machineNumber, QString& ipAddress, qint32 port,
                                qint32 password) {
    CloseLink();
    std::unique_ptr<Transport> transport;
    if (port >= 1 && port <= 65535) {
        try {
            transport = openTcpTransport(ipAddress, port, impl_->timeoutMs);
        } catch (const DeviceError&) {
            // Reported below as a connection that could not be made.
        }
    }
    return OpenLink(machineNumber, std::move(transport), password);
}

bool TNorviControl::OpenLink(qint32 machineNumber, std::unique_ptr<Transport> transport,
                             qint32 password) {
    CloseLink();
    if (!transport) {
        impl_->lastError = ErrConnectFailed;
        return false;
    }
    impl_->link = std::make_unique<FramedLink>(std::move(transport), impl_->timeoutMs);
    impl_->machine = machineNumber;
    if (!impl_->call(CmdLink, machineNumber, encodeInt(password))) {
        impl_->dropLink();
        return false;
    }
    return true;
}

bool TNorviControl::SetDeviceEnabled(qint32 machineNumber, qint32 flag) {
    Impl& d = *impl_;
    const bool sameTerminal = d.link && machineNumber == d.machine;
    if (sameTerminal && flag == 0 && d.enablePending) {
        d.enablePending = false;
        d.lastError = ErrNone;
        return true;
    }
    if (sameTerminal && flag == 1 && d.writeMode) {
        d.enablePending = true;
        d.lastError = ErrNone;
        return true;
    }
    d.sendPendingEnable();
    return d.setEnabled(machineNumber, flag);
}

bool TNorviControl::WriteEnrollment(qint32 machineNumber, qint32 enrollNumber,
                                    qint32 enrollMachineNumber, qint32 backupNumber,
                                    qint32 privilege, std::vector<qint32>&, qint32 value) {
    impl_->sendPendingEnable();
    return impl_->call(
        CmdWrite, machineNumber,
        encodeWrite({enrollNumber, enrollMachineNumber, backupNumber, privilege, value}));
}

bool TNorviControl::RemoveEnrollment(qint32 machineNumber, qint32 enrollNumber,
                                     qint32 enrollMachineNumber, qint32 backupNumber) {
    impl_->sendPendingEnable();
    return impl_->call(CmdRemove, machineNumber,
                       encodeRemove({enrollNumber, enrollMachineNumber, backupNumber}));
}

bool TNorviControl::GetTerminalInfo(qint32 machineNumber, TerminalInfo& info) {
    impl_->sendPendingEnable();
    ByteVector answer;
    if (!impl_->call(CmdInfo, machineNumber, {}, &answer))
        return false;
    try {
        info = decodeInfo(answer);
    } catch (const DeviceError&) {
        impl_->lastError = ErrProtocol;
        return false;
    }
    return true;
}

bool TNorviControl::ReadLastError(qint32& errorCode) {
    errorCode = impl_->lastError;
    return true;
}

void TNorviControl::CloseLink() {
    Impl& d = *impl_;
    if (!d.link)
        return;
    d.enablePending = false;
    if (d.writeMode)
        d.setEnabled(d.machine, 1);
    if (d.link && d.link->isOpen())
        d.call(CmdUnlink, d.machine, {});
    d.dropLink();
}

bool TNorviControl::isLinked() const {
    return impl_->link && impl_->link->isOpen();
}

void TNorviControl::setTimeoutMs(int timeoutMs) {
    impl_->timeoutMs = timeoutMs;
    if (impl_->link)
        impl_->link->setTimeoutMs(timeoutMs);
}
