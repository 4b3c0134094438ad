#include "sdk.h"

#include "framed_link.h"
#include "wire_codec.h"

struct TDeviceConnection::Impl {
    std::unique_ptr<FramedLink> link;
    std::uint32_t device = 0;
    std::function<void(qint64, qint64)> progress;
    OpenFailure openFailure;

    // Sends one command and gathers its whole answer: true with the answer, false when the
    // terminal refused. A broken link, time-out or malformed answer closes the link and throws.
    bool call(std::uint8_t command, const ByteVector& payload, ByteVector& answer) {
        if (!link || !link->isOpen())
            throw DeviceError(DeviceError::Kind::Io, QStringLiteral("not connected"));
        FramedLink::Answer a = link->call(command, device, payload);
        if (a.status != frame::Ok)
            return false;
        answer = std::move(a.payload);
        return true;
    }

    // The user-data requests of the users next() names, as GetUserData and SetUserData send
    // them.
    static std::function<NextItem(std::size_t, ByteVector&)>
    userRequests(int code, const ByteVector& extraProperty,
                 const std::function<NextItem(std::size_t, const IUserExt*&)>& next) {
        return [code, &extraProperty, &next](std::size_t inFlight, ByteVector& payload) {
            const IUserExt* user = nullptr;
            const NextItem step = next(inFlight, user);
            if (step == NextItem::Send)
                payload = wire::encodeUserRequest(code, extraProperty, {}, *user);
            return step;
        };
    }

    // Requests of one command pipelined: next() fills in each payload, answered() gets each
    // answer with the index of its item.
    void pipeline(std::uint8_t command,
                  const std::function<NextItem(std::size_t, ByteVector&)>& next,
                  const std::function<void(std::size_t, FramedLink::Answer&&)>& answered) {
        if (!link || !link->isOpen())
            throw DeviceError(DeviceError::Kind::Io, QStringLiteral("not connected"));
        std::size_t done = 0;
        link->pipeline(
            device,
            [&](FramedLink::Request& request, std::size_t inFlight) {
                request.command = command;
                return next(inFlight, request.payload);
            },
            [&](FramedLink::Answer&& answer) { answered(done++, std::move(answer)); });
    }
};

namespace {

[[noreturn]] void protocolError(const QString& text) {
    throw DeviceError(DeviceError::Kind::Protocol, text);
}

} // namespace

TDeviceConnection::TDeviceConnection() : impl_(std::make_unique<Impl>()) {}
TDeviceConnection::~TDeviceConnection() = default;

std::unique_ptr<Transport> openTransport(const IDevice& device) {
    const int timeoutMs = device.TimeoutMs > 0 ? device.TimeoutMs : 5000;
    switch (device.ConnectionKind) {
    case connection::Tcp:
        return openTcpTransport(device.IpAddress, device.NetworkPort, timeoutMs);
    case connection::Serial:
    case connection::Usb:
        return openSerialTransport(device.SerialPortName,
                                   device.BaudRate > 0 ? device.BaudRate : 9600);
    default:
        throw DeviceError(DeviceError::Kind::Io, QStringLiteral("no connection kind set"));
    }
}

bool TDeviceConnection::OpenConnection(IDevice& device) {
    std::unique_ptr<Transport> transport;
    try {
        transport = openTransport(device);
    } catch (const DeviceError& e) {
        // A link that cannot be opened is a connection not made, as a refused log-in is.
        CloseConnection();
        impl_->openFailure = {e, false};
        return false;
    }
    return OpenConnection(device, std::move(transport));
}

bool TDeviceConnection::OpenConnection(IDevice& device, std::unique_ptr<Transport> transport) {
    CloseConnection();
    impl_->openFailure = {};
    if (!transport)
        return false;
    impl_->link = std::make_unique<FramedLink>(std::move(transport), device.TimeoutMs);
    impl_->link->setAnswerPace(device.MinAnswerRate, device.AnswerRateWindowMs);
    if (device.PipelineWindow > 0)
        impl_->link->setWindow(static_cast<std::size_t>(device.PipelineWindow));
    impl_->link->setProgressHandler(impl_->progress);
    impl_->device = static_cast<std::uint32_t>(device.DeviceNumber);
    const QByteArray password = device.Password.toUtf8();
    try {
        ByteVector answer;
        if (impl_->call(frame::Login, ByteVector(password.begin(), password.end()), answer))
            return true;
        impl_->openFailure.loginRefused = true;
    } catch (const DeviceError& e) {
        // A link that breaks during the log-in is a connection not made, as a refusal is.
        impl_->openFailure.error = e;
    }
    CloseConnection();
    return false;
}

void TDeviceConnection::CloseConnection() {
    impl_->link.reset();
}

bool TDeviceConnection::IsOpen() const {
    return impl_->link && impl_->link->isOpen();
}

const OpenFailure& TDeviceConnection::openFailure() const {
    return impl_->openFailure;
}

bool TDeviceConnection::GetDeviceData(int code, ByteVector& extraProperty, IDevice&,
                                      ByteVector& extraData) {
    ByteVector answer;
    if (!impl_->call(frame::GetDeviceData,
                     wire::encodeDeviceRequest(code, extraProperty, extraData), answer))
        return false;
    if (code == device_data::Clock && answer.size() != 6)
        protocolError(QStringLiteral("clock answer of %1 bytes").arg(answer.size()));
    if (code == device_data::BellTable &&
        answer.size() < static_cast<std::size_t>(24 * BellRecordSize))
        protocolError(QStringLiteral("bell table of %1 bytes").arg(answer.size()));
    extraData = std::move(answer);
    return true;
}

bool TDeviceConnection::SetDeviceData(int code, ByteVector& extraProperty, IDevice&,
                                      const ByteVector& extraData) {
    // The terminal's clock is set to the computer's: callers pass no date or time.
    const ByteVector data =
        code == device_data::Clock ? wire::clockBytes(QDateTime::currentDateTime()) : extraData;
    ByteVector answer;
    return impl_->call(frame::SetDeviceData, wire::encodeDeviceRequest(code, extraProperty, data),
                       answer);
}

// No user-data code reads extraData, and callers may leave a long earlier answer in it (the
// whole user list before every detail read): it is not sent.
bool TDeviceConnection::GetUserData(int code, ByteVector& extraProperty, IUserExt& user,
                                    ByteVector&) {
    ByteVector answer;
    if (!impl_->call(frame::GetUserData, wire::encodeUserRequest(code, extraProperty, {}, user),
                     answer))
        return false;
    // Decoded whole before the caller's user changes.
    IUserExt filled = wire::decodeUser(answer);
    user = std::move(filled);
    return true;
}

bool TDeviceConnection::SetUserData(int code, ByteVector& extraProperty, IUserExt& user,
                                    ByteVector&) {
    ByteVector answer;
    return impl_->call(frame::SetUserData, wire::encodeUserRequest(code, extraProperty, {}, user),
                       answer);
}

bool TDeviceConnection::GetTerminalInfo(IDevice& device, TerminalInfo& info) {
    // The answer is a few hundred bytes: a longer one is refused as it is announced, so a
    // hostile terminal cannot make the client gather megabytes (or trickle them for hours).
    struct Limit {
        FramedLink* link;
        ~Limit() {
            if (link)
                link->setAnswerLimit(FramedLink::MaxAnswer);
        }
    } limit{impl_->link.get()};
    if (limit.link)
        limit.link->setAnswerLimit(static_cast<std::uint32_t>(wire::MaxInfoAnswer));
    ByteVector extraProperty;
    ByteVector answer;
    if (!GetDeviceData(device_data::Info, extraProperty, device, answer))
        return false;
    info = wire::decodeTerminalInfo(answer);
    return true;
}

void TDeviceConnection::SetUserDataPipelined(
    int code, const ByteVector& extraProperty,
    const std::function<NextItem(std::size_t, const IUserExt*&)>& next,
    const std::function<void(std::size_t, bool)>& answered) {
    impl_->pipeline(frame::SetUserData, Impl::userRequests(code, extraProperty, next),
                    [&](std::size_t index, FramedLink::Answer&& answer) {
                        answered(index, answer.status == frame::Ok);
                    });
}

void TDeviceConnection::GetUserDataPipelined(
    int code, const ByteVector& extraProperty,
    const std::function<NextItem(std::size_t, const IUserExt*&)>& next,
    const std::function<void(std::size_t, IUserExt*)>& answered) {
    impl_->pipeline(frame::GetUserData, Impl::userRequests(code, extraProperty, next),
                    [&](std::size_t index, FramedLink::Answer&& answer) {
                        if (answer.status != frame::Ok) {
                            answered(index, nullptr);
                            return;
                        }
                        // Decoded whole before the caller sees it; a user that cannot be read
                        // ends the run once the answers on their way are in.
                        IUserExt user = wire::decodeUser(answer.payload);
                        answered(index, &user);
                    });
}

void TDeviceConnection::SetDeviceDataPipelined(
    int code, const ByteVector& extraProperty,
    const std::function<NextItem(std::size_t, ByteVector&)>& next,
    const std::function<void(std::size_t, bool)>& answered) {
    impl_->pipeline(
        frame::SetDeviceData,
        [&](std::size_t inFlight, ByteVector& payload) {
            ByteVector extraData;
            const NextItem step = next(inFlight, extraData);
            if (step == NextItem::Send)
                payload = wire::encodeDeviceRequest(code, extraProperty, extraData);
            return step;
        },
        [&](std::size_t index, FramedLink::Answer&& answer) {
            answered(index, answer.status == frame::Ok);
        });
}

void TDeviceConnection::setProgressHandler(std::function<void(qint64, qint64)> handler) {
    impl_->progress = std::move(handler);
    if (impl_->link)
        impl_->link->setProgressHandler(impl_->progress);
}

ByteVector TDeviceTools::ValueToBytes(const QString& decimalText, int) {
    const qint64 v = decimalText.trimmed().toLongLong();
    ByteVector b(4);
    for (int i = 0; i < 4; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
    return b;
}
ByteVector TDeviceTools::EnrollNumberToBytes(const QString& n) {
    const QByteArray u = n.toUtf8();
    return ByteVector(u.begin(), u.end());
}
std::vector<UserPtr> TDeviceTools::BytesToUsers(const ByteVector& bytes) {
    return wire::decodeUsers(bytes);
}
std::vector<IRecordExt> TDeviceTools::BytesToRecords(const ByteVector& bytes) {
    return wire::decodeRecords(bytes);
}
// Kinds outside the mask's bits are never set and never added.
bool TDeviceTools::HasEnrollKind(int mask, int kind) {
    return kind >= 0 && kind < 31 && ((mask >> kind) & 1);
}
int TDeviceTools::AddEnrollKind(int mask, int kind) {
    return kind >= 0 && kind < 31 ? mask | (1 << kind) : mask;
}
