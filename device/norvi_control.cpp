/*
 * Drives a control-family terminal over one FramedLink. Impl holds the link, the machine number,
 * the last error code and the write-mode state. Each public request goes through Impl::call, which
 * turns the answer status into an error code and drops the link on any DeviceError. OpenLink must
 * succeed first (CmdLink with the password), and CloseLink switches the terminal back to normal
 * operation before CmdUnlink. SetDeviceEnabled defers the switch back to normal operation so that
 * a disable right after it cancels both, and every other request first sends a deferred switch.
 * Batches of writes or removals go through Impl::pipeline, which reports every item in order even
 * after the link fails.
 */
#include "norvi_control.h"

#include "control_codec.h"
#include "device_error.h"
#include "framed_link.h"

using namespace control;

struct TNorviControl::Impl {
    std::unique_ptr<FramedLink> link;
    qint32 machine = 0;
    int timeoutMs = 5000;
    // 0 leaves the link's own window; a positive value is applied to each link as it opens.
    int window = 0;
    qint32 lastError = ErrNone;
    // What broke the link when lastError is ErrLinkLost.
    std::optional<DeviceError> linkFault;
    OpenFailure openFailure;
    bool writeMode = false;
    // A switch back to normal operation not sent yet: callers switch back after every person
    // and into write mode again before the next, so the pair is dropped instead of costing two
    // round trips. It is sent before any other call and when the link closes.
    bool enablePending = false;

    // Write mode and a pending switch describe the terminal on this link, so they go with it.
    void dropLink() {
        link.reset();
        writeMode = false;
        enablePending = false;
    }

    // The code an answer gives, ErrNone for a done request.
    static qint32 codeOf(const FramedLink::Answer& answer) {
        // Refused carries the terminal's own code as an int payload; one that does not decode
        // counts as ErrProtocol, like any unknown status.
        switch (answer.status) {
        case frame::Ok:
            return ErrNone;
        case frame::Refused:
            try {
                return decodeInt(answer.payload);
            } catch (const DeviceError&) {
                return ErrProtocol;
            }
        case frame::NotLoggedIn:
            return ErrNotLinked;
        default:
            return ErrProtocol;
        }
    }

    // One request and its answer. true = done (its payload in answerPayload, when given);
    // false = refused or failed, lastError says why.
    bool call(std::uint8_t command, qint32 device, const ByteVector& payload,
              ByteVector* answerPayload = nullptr) {
        // No link, or one closed by an earlier failure: nothing is sent.
        if (!link || !link->isOpen()) {
            lastError = ErrNotLinked;
            return false;
        }
        try {
            FramedLink::Answer answer =
                link->call(command, static_cast<std::uint32_t>(device), payload);
            lastError = codeOf(answer);
            if (lastError == ErrNone && answerPayload)
                *answerPayload = std::move(answer.payload);
        } catch (const DeviceError& e) {
            // The link has already closed itself; the fault is kept so OpenLink can report why the
            // log-in failed.
            lastError = ErrLinkLost;
            linkFault = e;
            dropLink();
            return false;
        }
        return lastError == ErrNone;
    }

    // The payloads of the requests next() fills in.
    template <typename Request>
    static std::function<NextItem(std::size_t, ByteVector&)>
    requests(const std::function<NextItem(std::size_t, Request&)>& next,
             ByteVector (*encode)(const Request&)) {
        // next is captured by reference, so the returned function is valid only while that
        // argument lives; its callers use it within the same statement.
        return [&next, encode](std::size_t inFlight, ByteVector& payload) {
            Request request;
            const NextItem step = next(inFlight, request);
            if (step == NextItem::Send)
                payload = encode(request);
            return step;
        };
    }

    // Requests of one command pipelined, each answered as call() would answer it alone.
    void pipeline(std::uint8_t command, qint32 device,
                  const std::function<NextItem(std::size_t, ByteVector&)>& next,
                  const std::function<void(std::size_t, bool)>& answered) {
        // The deferred switch goes out before the batch, so it is not reordered after it.
        sendPendingEnable();
        std::size_t sent = 0;
        std::size_t done = 0;
        // done counts the items handed to answered, so their indexes run 0, 1, 2… in request
        // order.
        const auto report = [&](qint32 code) {
            lastError = code;
            answered(done++, code == ErrNone);
        };
        // With no link at all, every item reports ErrNotLinked.
        qint32 failure = ErrNotLinked;
        if (link && link->isOpen()) {
            try {
                link->pipeline(
                    static_cast<std::uint32_t>(device),
                    [&](FramedLink::Request& request, std::size_t inFlight) {
                        request.command = command;
                        const NextItem step = next(inFlight, request.payload);
                        sent += step == NextItem::Send ? 1 : 0;
                        return step;
                    },
                    [&](FramedLink::Answer&& answer) { report(codeOf(answer)); });
                return;
            } catch (const DeviceError&) {
                dropLink();
                failure = ErrLinkLost;
            }
        }
        // The first item not answered found the link gone; every later one finds none, as
        // single calls after it would.
        while (done < sent) {
            report(failure);
            failure = ErrNotLinked;
        }
        ByteVector payload;
        // Items not yet asked for are still drained, each Send reported as failed, until next says
        // End.
        for (;;) {
            const NextItem step = next(0, payload);
            if (step == NextItem::End)
                return;
            if (step == NextItem::Send) {
                report(failure);
                failure = ErrNotLinked;
            }
        }
    }

    bool setEnabled(qint32 device, qint32 flag) {
        const bool ok = call(CmdSetEnabled, device, encodeInt(flag));
        // Only 0 and 1 change the mode (0 enters write mode); other flag values are sent but leave
        // writeMode as it was.
        if (ok && (flag == 0 || flag == 1))
            writeMode = flag == 0;
        return ok;
    }

    void sendPendingEnable() {
        if (!enablePending)
            return;
        // Cleared before sending, so the switch is tried once even when it fails.
        enablePending = false;
        setEnabled(machine, 1);
    }
};

TNorviControl::TNorviControl() : impl_(std::make_unique<Impl>()) {}

TNorviControl::~TNorviControl() {
    // Closing restores normal operation if the terminal was left in write mode.
    CloseLink();
}

void TNorviControl::StartControl() {
    // Only the error code is reset; any link stays as it is.
    impl_->lastError = ErrNone;
}

bool TNorviControl::OpenTcpLink(qint32 machineNumber, QString& ipAddress, qint32 port,
                                qint32 password) {
    CloseLink();
    std::unique_ptr<Transport> transport;
    std::optional<DeviceError> error;
    if (port >= 1 && port <= 65535) {
        try {
            // The transport is made with the current time-out, set through setTimeoutMs
            // beforehand.
            transport = openTcpTransport(ipAddress, port, impl_->timeoutMs);
        } catch (const DeviceError& e) {
            // Reported below as a connection that could not be made.
            error = e;
        }
    } else {
        error = DeviceError(DeviceError::Kind::BadDefinition,
                            QStringLiteral("port %1 out of range").arg(port),
                            QStringLiteral("port %1 1 ile 65535 arasında değil").arg(port));
    }
    // OpenLink runs even without a transport so that lastError becomes ErrConnectFailed; the cause
    // is stored after it because OpenLink clears openFailure.
    const bool linked = OpenLink(machineNumber, std::move(transport), password);
    if (error)
        impl_->openFailure.error = error;
    return linked;
}

bool TNorviControl::OpenLink(qint32 machineNumber, std::unique_ptr<Transport> transport,
                             qint32 password) {
    CloseLink();
    impl_->openFailure = {};
    if (!transport) {
        impl_->lastError = ErrConnectFailed;
        return false;
    }
    impl_->link = std::make_unique<FramedLink>(std::move(transport), impl_->timeoutMs);
    // setWindow is given the value as stored; no range is checked here.
    if (impl_->window > 0)
        impl_->link->setWindow(static_cast<std::size_t>(impl_->window));
    impl_->machine = machineNumber;
    // A log-in refused or failed leaves no link behind: openFailure says whether the link or the
    // terminal was at fault.
    if (!impl_->call(CmdLink, machineNumber, encodeInt(password))) {
        // A link that broke or an answer not understood is the link's fault; any other code
        // is the terminal refusing the machine number or password.
        if (impl_->lastError == ErrLinkLost)
            impl_->openFailure.error = impl_->linkFault;
        else if (impl_->lastError == ErrProtocol)
            impl_->openFailure.error = DeviceError(DeviceError::Kind::Protocol,
                                                   QStringLiteral("log-in answer not understood"));
        else
            impl_->openFailure.loginRefused = true;
        impl_->dropLink();
        return false;
    }
    return true;
}

bool TNorviControl::SetDeviceEnabled(qint32 machineNumber, qint32 flag) {
    Impl& d = *impl_;
    const bool sameTerminal = d.link && machineNumber == d.machine;
    // A disable right after a deferred enable on the same terminal cancels both without any round
    // trip.
    if (sameTerminal && flag == 0 && d.enablePending) {
        d.enablePending = false;
        d.lastError = ErrNone;
        return true;
    }
    // An enable while in write mode is only noted; it is sent before the next other request or at
    // close.
    if (sameTerminal && flag == 1 && d.writeMode) {
        d.enablePending = true;
        d.lastError = ErrNone;
        return true;
    }
    // A different machine number, or a flag outside these cases, first sends any deferred switch.
    d.sendPendingEnable();
    return d.setEnabled(machineNumber, flag);
}

bool TNorviControl::WriteEnrollment(qint32 machineNumber, qint32 enrollNumber,
                                    qint32 enrollMachineNumber, qint32 backupNumber,
                                    qint32 privilege, std::vector<qint32>&, qint32 value) {
    // The switch must reach the terminal before this write does.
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
    // The information request has an empty payload.
    if (!impl_->call(CmdInfo, machineNumber, {}, &answer))
        return false;
    try {
        // A malformed answer is ErrProtocol, but the link stays open since the frame itself
        // arrived whole.
        info = decodeInfo(answer);
    } catch (const DeviceError&) {
        impl_->lastError = ErrProtocol;
        return false;
    }
    return true;
}

void TNorviControl::WriteEnrollments(
    qint32 machineNumber, const std::function<NextItem(std::size_t, WriteRequest&)>& next,
    const std::function<void(std::size_t, bool)>& answered) {
    // Each item is encoded with encodeWrite and reported as a single WriteEnrollment call would
    // be.
    impl_->pipeline(CmdWrite, machineNumber, Impl::requests(next, encodeWrite), answered);
}

void TNorviControl::RemoveEnrollments(
    qint32 machineNumber, const std::function<NextItem(std::size_t, RemoveRequest&)>& next,
    const std::function<void(std::size_t, bool)>& answered) {
    impl_->pipeline(CmdRemove, machineNumber, Impl::requests(next, encodeRemove), answered);
}

const OpenFailure& TNorviControl::openFailure() const {
    return impl_->openFailure;
}

bool TNorviControl::ReadLastError(qint32& errorCode) {
    errorCode = impl_->lastError;
    // The last code is always available, so this never fails.
    return true;
}

void TNorviControl::CloseLink() {
    Impl& d = *impl_;
    if (!d.link)
        return;
    // A pending switch implies write mode, so the check below sends it.
    d.enablePending = false;
    if (d.writeMode)
        d.setEnabled(d.machine, 1);
    // Checked again because the switch above drops the link if it fails.
    if (d.link && d.link->isOpen())
        d.call(CmdUnlink, d.machine, {});
    d.dropLink();
}

bool TNorviControl::isLinked() const {
    return impl_->link && impl_->link->isOpen();
}

void TNorviControl::setTimeoutMs(int timeoutMs) {
    impl_->timeoutMs = timeoutMs;
    // Also takes effect on the link already open, not only on the next one.
    if (impl_->link)
        impl_->link->setTimeoutMs(timeoutMs);
}

void TNorviControl::setPipelineWindow(int window) {
    // Takes effect when the next link opens.
    impl_->window = window;
}
