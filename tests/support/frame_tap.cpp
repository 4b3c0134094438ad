/*
 * Relays TCP connections from a loopback port of its own to the upstream port, and records each
 * request frame that travels from the client towards upstream. The constructor binds a free
 * loopback port and starts a thread that accepts connections. Each accepted connection is relayed
 * until it closes before the next accept, so links are served one after another. Client bytes are
 * decoded into whole frames, and note appends a short name and a hex property for each frame to
 * two lists under the mutex. requests and clear read and reset those lists from the test thread.
 * The destructor sets stop_, which the thread sees at its next 50 ms poll timeout.
 */
#include "frame_tap.h"

#include "frame.h"
#include "wire_codec.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Login frames are named login, and frames other than get or set device data are named user plus
// the first payload byte, or -1 when the payload is empty.
QString nameOf(const frame::Frame& f) {
    if (f.command == frame::Login)
        return QStringLiteral("login");
    if (f.command != frame::GetDeviceData && f.command != frame::SetDeviceData)
        return QStringLiteral("user %1").arg(f.payload.empty() ? -1 : f.payload[0]);
    const bool get = f.command == frame::GetDeviceData;
    const wire::DeviceRequest q = wire::decodeDeviceRequest(f.payload);
    std::int32_t value = -1;
    // Only a set with code 16 whose extra data converts to an int is named by its value: 1 gives
    // busy, 0 gives idle, any other value gives status.
    if (!get && q.code == 16 && wire::valueFromBytes(q.extraData, value))
        return value == 1   ? QStringLiteral("busy")
               : value == 0 ? QStringLiteral("idle")
                            : QStringLiteral("status");
    // Every other device request is named by its verb and code, for example get 2.
    return QStringLiteral("%1 %2")
        .arg(get ? QStringLiteral("get") : QStringLiteral("set"))
        .arg(q.code);
}

// Device and user requests decode extraProperty from different layouts; login carries none, so its
// withProperty entry ends in a blank.
QString propertyOf(const frame::Frame& f) {
    ByteVector property;
    if (f.command == frame::GetDeviceData || f.command == frame::SetDeviceData)
        property = wire::decodeDeviceRequest(f.payload).extraProperty;
    else if (f.command != frame::Login)
        property = wire::decodeUserRequest(f.payload).extraProperty;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(property.data()),
                                          static_cast<int>(property.size()))
                                   .toHex());
}

} // namespace

// Binds port 0 and reads back the chosen port with getsockname; any failing step throws before the
// thread exists.
FrameTap::FrameTap(int upstreamPort) : upstreamPort_(upstreamPort) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t size = sizeof a;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd_, 4) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        throw std::runtime_error("frame tap: cannot listen");
    port_ = ntohs(a.sin_port);
    // The thread is started last, so run only ever sees a listening socket.
    thread_ = std::thread([this] { run(); });
}

// stop_ must be set before join or run would never return; the socket is closed only once nothing
// polls it.
FrameTap::~FrameTap() {
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
}

QStringList FrameTap::requests(bool withProperty) const {
    QMutexLocker lock(&mutex_);
    return withProperty ? withProperty_ : requests_;
}

void FrameTap::clear() {
    QMutexLocker lock(&mutex_);
    requests_.clear();
    withProperty_.clear();
}

// Decoding happens outside the lock; both lists are appended under one lock, so they always have
// the same length and order.
void FrameTap::note(const frame::Frame& request) {
    const QString name = nameOf(request);
    const QString property = propertyOf(request);
    QMutexLocker lock(&mutex_);
    requests_.append(name);
    withProperty_.append(name + QLatin1Char(' ') + property);
}

void FrameTap::run() {
    // Polls with a timeout instead of blocking in accept, so stop_ is rechecked every 50 ms while
    // idle.
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int client = ::accept(listenFd_, nullptr, nullptr);
        // relay runs on this thread, so a second client waits in the backlog of 4 until the first
        // link closes.
        if (client >= 0)
            relay(client);
    }
}

// One upstream connection per client; if connect fails, both sockets are closed and the client
// sees its link dropped.
void FrameTap::relay(int client) {
    const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback(upstreamPort_);
    if (::connect(upstream, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(upstream);
        ::close(client);
        return;
    }
    ByteVector pending; // program -> terminal bytes not yet read as a whole frame
    std::uint8_t buffer[65536];
    bool open = true;
    while (open && !stop_) {
        pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        if (::poll(p, 2, 50) <= 0)
            continue;
        for (int side = 0; side < 2 && open; ++side) {
            if (!(p[side].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(p[side].fd, buffer, sizeof buffer);
            // End of stream or an error on either side, or a short send, ends the link in both
            // directions.
            if (n <= 0 ||
                ::send(p[1 - side].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
                open = false;
                break;
            }
            // Only client-to-upstream bytes (side 0) are decoded; replies are forwarded untouched.
            if (side == 1)
                continue;
            pending.insert(pending.end(), buffer, buffer + n);
            frame::Frame f;
            std::size_t used = 0;
            // A read may hold part of a frame or several frames: each complete frame is removed
            // from the front, and a partial tail waits for more bytes. For example, 1.5 frames are
            // read as one noted frame plus half a frame kept.
            while (frame::decode(pending.data(), pending.size(), f, used) ==
                   frame::Parse::Complete) {
                note(f);
                pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
            }
        }
    }
    ::close(upstream);
    ::close(client);
}
