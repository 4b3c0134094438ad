/*
 * Carries bytes to a terminal over a socket, a serial device or an in-memory pipe pair, with every
 * wait bounded by a deadline. FdTransport makes its descriptor non-blocking and loops on send,
 * write or read, falling back to poll() through waitForEvents whenever a call would block; an
 * optional interrupt descriptor turns any such wait into a Cancelled error. openTcpTransport
 * resolves the name on a detached thread, tries each address with a non-blocking connect, and
 * hands the first connected socket to FdTransport. openSerialTransport opens the device, switches
 * it to raw mode and flushes stale bytes before wrapping it, while MemoryTransport joins two ends
 * through shared mutex-guarded pipes.
 */
#include "transport.h"

#include "device_error.h"

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Formats "what: reason" with the C library's text for the error number, so what "poll" gives
// "poll: " followed by the strerror text.
QString systemError(const QString& what, int error) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

// A failure of the system call, with its errno kept for the user's message.
DeviceError ioError(const QString& what, int error) {
    return DeviceError(DeviceError::Kind::Io, systemError(what, error), error);
}

// A negative time waits without limit.
Clock::time_point deadlineIn(int timeoutMs) {
    return timeoutMs < 0 ? Clock::time_point::max()
                         : Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Turns a deadline back into poll()'s millisecond argument: -1 (no limit) for the max deadline,
// otherwise the time left rounded down and clamped to 0 once passed, so poll returns at once
// instead of receiving a negative value that would mean waiting forever.
int remainingMs(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max())
        return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until fd is ready for events or the deadline passes: the events that came, 0 on
// time-out. A readable interruptFd (when not -1) ends the wait with DeviceError(Cancelled).
short waitForEvents(int fd, short events, Clock::time_point deadline, int interruptFd = -1) {
    for (;;) {
        // Without an interrupt descriptor only the first entry is handed to poll; the second is
        // filled in but ignored.
        pollfd p[2] = {{fd, events, 0}, {interruptFd, POLLIN, 0}};
        // The timeout is recomputed on every pass, so a retry after EINTR keeps the original
        // deadline rather than starting a fresh wait.
        const int n = ::poll(p, interruptFd >= 0 ? 2 : 1, remainingMs(deadline));
        // The interrupt is checked before fd's own events, so a cancel wins even when fd became
        // ready in the same poll.
        if (n > 0 && interruptFd >= 0 && p[1].revents != 0)
            throw DeviceError(DeviceError::Kind::Cancelled, QStringLiteral("interrupted"));
        // revents may hold POLLERR or POLLHUP rather than the events asked for; the caller's next
        // read or write then reports the failure.
        if (n > 0)
            return p[0].revents;
        if (n == 0)
            return 0;
        // A signal interrupting poll is retried; any other failure becomes an Io error carrying
        // errno.
        if (errno != EINTR)
            throw ioError(QStringLiteral("poll"), errno);
    }
}

// Waits until fd is ready for events or the deadline passes; false on time-out.
bool waitFor(int fd, short events, Clock::time_point deadline, int interruptFd = -1) {
    return waitForEvents(fd, events, deadline, interruptFd) != 0;
}

// Every wait in this file depends on this: reads and writes return EAGAIN instead of stalling, and
// poll does the waiting under a deadline.
void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// 0 for a rate the line does not offer.
speed_t speedFor(int baudRate) {
    // The B constants are not the numbers themselves, so each rate needs its own case.
    switch (baudRate) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return 0;
    }
}

} // namespace

// Non-blocking mode is set at once because read and writeBytes treat EAGAIN as the signal to poll.
FdTransport::FdTransport(int fd, bool isSocket) : fd_(fd), isSocket_(isSocket) {
    setNonBlocking(fd_);
}

// The transport owns the descriptor; close() can run twice, so an earlier explicit close does no
// harm here.
FdTransport::~FdTransport() {
    close();
}

void FdTransport::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Resetting to -1 keeps a second close from closing a descriptor number reused elsewhere,
        // and makes later reads and writes throw "link closed".
        fd_ = -1;
    }
}

void FdTransport::write(const std::uint8_t* data, std::size_t size, int timeoutMs) {
    writeBytes(data, size, timeoutMs, false);
}

std::size_t FdTransport::writeUntilReadable(const std::uint8_t* data, std::size_t size,
                                            int timeoutMs) {
    return writeBytes(data, size, timeoutMs, true);
}

// Loops until all size bytes are out under one deadline for the whole buffer: a partial write
// advances done, EINTR retries, and EAGAIN or a zero return waits for POLLOUT, or POLLOUT and
// POLLIN when untilReadable is set.
std::size_t FdTransport::writeBytes(const std::uint8_t* data, std::size_t size, int timeoutMs,
                                    bool untilReadable) {
    if (fd_ < 0)
        throw DeviceError(DeviceError::Kind::Io, QStringLiteral("link closed"));
    const auto deadline = deadlineIn(timeoutMs);
    const short events = untilReadable ? POLLOUT | POLLIN : POLLOUT;
    std::size_t done = 0;
    while (done < size) {
        // Sockets use MSG_NOSIGNAL so a vanished peer yields EPIPE as an error instead of a
        // SIGPIPE ending the process; serial devices use plain write.
        const ssize_t n = isSocket_ ? ::send(fd_, data + done, size - done, MSG_NOSIGNAL)
                                    : ::write(fd_, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            throw ioError(QStringLiteral("send"), errno);
        const short ready = waitForEvents(fd_, events, deadline, interruptFd_);
        if (ready == 0)
            throw DeviceError(DeviceError::Kind::Timeout, QStringLiteral("send timed out"));
        // Stops early only when input waits and there is still no room; when both are set the loop
        // writes on. With 300 of 1000 bytes written and an answer pending, 300 is returned and the
        // caller must read before sending the rest.
        if ((ready & POLLIN) && !(ready & POLLOUT)) {
            // The peer waits for its answers to be taken before it reads on.
            drained_ = false;
            return done;
        }
    }
    // A finished request has nothing to read back yet, so the next read polls first.
    drained_ = true;
    return done;
}

// Returns what one read() gives, up to max; the one deadline covers the first poll and every later
// wait after EAGAIN.
std::size_t FdTransport::read(std::uint8_t* data, std::size_t max, int timeoutMs) {
    if (fd_ < 0)
        throw DeviceError(DeviceError::Kind::Io, QStringLiteral("link closed"));
    const auto deadline = deadlineIn(timeoutMs);
    // When a request was just sent or the last read left the buffer short, polling first spares a
    // read that would only return EAGAIN; otherwise a read is tried straight away.
    if (drained_ && !waitFor(fd_, POLLIN, deadline, interruptFd_))
        throw DeviceError(
            DeviceError::Kind::Timeout,
            QStringLiteral("no answer from the terminal within %1 ms").arg(timeoutMs));
    for (;;) {
        const ssize_t n = ::read(fd_, data, max);
        if (n > 0) {
            // A read that filled the whole buffer suggests more is queued: 512 bytes into a
            // 512-byte buffer leaves drained_ false, so the next call reads without polling.
            drained_ = static_cast<std::size_t>(n) < max;
            return static_cast<std::size_t>(n);
        }
        // End of file means the terminal closed the link, reported as Io rather than as a
        // time-out.
        if (n == 0)
            throw DeviceError(DeviceError::Kind::Io, QStringLiteral("link closed by the terminal"));
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw ioError(QStringLiteral("receive"), errno);
        if (!waitFor(fd_, POLLIN, deadline, interruptFd_))
            throw DeviceError(
                DeviceError::Kind::Timeout,
                QStringLiteral("no answer from the terminal within %1 ms").arg(timeoutMs));
    }
}

namespace {

// getaddrinfo has no time limit of its own and a dead name server can hold it for minutes: it
// runs on a helper thread that is left behind, and frees what it finds, when the deadline passes.
addrinfo* resolve(const QString& host, int port, Clock::time_point deadline) {
    // Shared by the caller and the helper thread through shared_ptr, so it outlives whichever side
    // finishes last; every field is touched only under mutex.
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        int rc = 0;
        addrinfo* found = nullptr;
    };
    auto lookup = std::make_shared<Lookup>();
    // Name and port are captured as byte-array copies so the thread does not touch host after the
    // caller stops waiting; the port travels as a numeric service, hence AI_NUMERICSERV.
    std::thread([lookup, name = host.trimmed().toUtf8(), service = QByteArray::number(port)] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(name.constData(), service.constData(), &hints, &found);
        // Under the lock the thread either frees the list itself, when the caller already gave up,
        // or passes ownership of found to the caller.
        const std::lock_guard<std::mutex> lock(lookup->mutex);
        if (lookup->abandoned) {
            if (rc == 0)
                ::freeaddrinfo(found);
            return;
        }
        lookup->rc = rc;
        lookup->found = found;
        lookup->finished = true;
        lookup->done.notify_one();
    }).detach();
    std::unique_lock<std::mutex> lock(lookup->mutex);
    // The predicate covers spurious wake-ups and a thread that finished before the wait began.
    if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
        // Set while the lock is still held, so the thread, taking the same lock, sees it before
        // publishing and the list is freed exactly once.
        lookup->abandoned = true;
        throw DeviceError(DeviceError::Kind::Timeout,
                          QStringLiteral("resolving %1 timed out").arg(host));
    }
    if (lookup->rc != 0)
        throw DeviceError(DeviceError::Kind::Io,
                          QStringLiteral("cannot resolve %1: %2")
                              .arg(host, QString::fromLocal8Bit(::gai_strerror(lookup->rc))));
    // The caller now owns the list and releases it with freeaddrinfo.
    return lookup->found;
}

} // namespace

// Resolution and connection share one deadline counted from the start: with a 5000 ms timeout and
// a 4000 ms lookup about 1000 ms remain for connecting. Addresses are tried in the order returned,
// and the last failure is the error thrown.
std::unique_ptr<Transport> openTcpTransport(const QString& host, int port, int timeoutMs) {
    if (port <= 0 || port > 65535)
        throw DeviceError(DeviceError::Kind::Io, QStringLiteral("invalid port %1").arg(port));
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo* found = resolve(host, port, deadline);
    // Thrown as it stands, with errno 0, when no socket could be created for any address.
    QString lastError = QStringLiteral("no address for %1").arg(host);
    DeviceError::Kind lastKind = DeviceError::Kind::Io;
    int lastErrno = 0;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        setNonBlocking(fd);
        // A non-blocking connect normally reports EINPROGRESS; an immediate success gives 0 and
        // skips the wait.
        int err = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (err == EINPROGRESS) {
            // Writability means the attempt finished, successfully or not, and SO_ERROR then tells
            // which; a time-out ends the loop because the shared deadline is spent for every
            // remaining address.
            if (!waitFor(fd, POLLOUT, deadline)) {
                ::close(fd);
                lastKind = DeviceError::Kind::Timeout;
                lastError = QStringLiteral("connecting to %1:%2 timed out").arg(host).arg(port);
                break;
            }
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        }
        if (err == 0) {
            ::freeaddrinfo(found);
            // TCP_NODELAY sends small requests at once instead of holding them back to merge with
            // later writes.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // From here the transport owns fd and closes it.
            return std::make_unique<FdTransport>(fd, true);
        }
        ::close(fd);
        lastKind = DeviceError::Kind::Io;
        lastError = systemError(QStringLiteral("connecting to %1:%2").arg(host).arg(port), err);
        lastErrno = err;
    }
    ::freeaddrinfo(found);
    throw DeviceError(lastKind, lastError, lastErrno);
}

bool supportedBaudRate(int baudRate) {
    return speedFor(baudRate) != 0;
}

// Sets 8 data bits, no parity, one stop bit: cfmakeraw clears echo, line editing and character
// translation, CLOCAL ignores modem status lines, CREAD enables the receiver, and the cleared bits
// remove the second stop bit, parity and both hardware and XON/XOFF flow control.
bool makeRawTerminal(int fd, int baudRate) {
    const speed_t speed = speedFor(baudRate);
    if (speed == 0)
        return false;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // VMIN 1 with VTIME 0 lets a read return as soon as one byte is there, with no inter-byte
    // timer.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // Any failure here or in tcgetattr, as on a descriptor that is not a terminal, yields false
    // and leaves errno for the caller's message.
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

std::unique_ptr<Transport> openSerialTransport(const QString& path, int baudRate) {
    if (path.isEmpty())
        throw DeviceError(DeviceError::Kind::Io, QStringLiteral("no serial port given"));
    // Opening at another speed than asked would only show as a terminal that never answers.
    if (!supportedBaudRate(baudRate))
        throw DeviceError(DeviceError::Kind::Io,
                          QStringLiteral("unsupported baud rate %1").arg(baudRate),
                          QStringLiteral("desteklenmeyen iletişim hızı: %1 baud").arg(baudRate));
    const QByteArray name = path.toLocal8Bit();
    // O_NOCTTY keeps the device from becoming the process's controlling terminal, and O_NONBLOCK
    // keeps open from waiting on the carrier line.
    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw DeviceError(DeviceError::Kind::Io,
                          systemError(QStringLiteral("open %1").arg(path), err), err);
    }
    if (!makeRawTerminal(fd, baudRate)) {
        // errno is saved before close, which may change it.
        const int err = errno;
        ::close(fd);
        throw DeviceError(DeviceError::Kind::Io,
                          systemError(QStringLiteral("%1 is not a serial port").arg(path), err),
                          err);
    }
    // Bytes left over from an earlier conversation would be taken for the answer.
    ::tcflush(fd, TCIOFLUSH);
    // false selects plain write rather than send.
    return std::make_unique<FdTransport>(fd, false);
}

namespace {

// One direction of an in-memory link.
struct MemoryPipe {
    std::mutex mutex;
    std::condition_variable changed;
    ByteVector bytes;
    // Set by either end's close; a reader still takes bytes already queued before it sees the link
    // as gone.
    bool closed = false;
};

class MemoryTransport : public Transport {
public:
    MemoryTransport(std::shared_ptr<MemoryPipe> in, std::shared_ptr<MemoryPipe> out)
        : in_(std::move(in)), out_(std::move(out)) {}
    ~MemoryTransport() override { close(); }
    MemoryTransport(const MemoryTransport&) = delete;
    MemoryTransport& operator=(const MemoryTransport&) = delete;

    // Never waits, since the pipe grows without limit, so the timeout is unused; writing into a
    // pipe closed by either end throws.
    void write(const std::uint8_t* data, std::size_t size, int) override {
        const std::lock_guard<std::mutex> lock(out_->mutex);
        if (out_->closed)
            throw DeviceError(DeviceError::Kind::Io, QStringLiteral("link closed"));
        out_->bytes.insert(out_->bytes.end(), data, data + size);
        out_->changed.notify_all();
    }

    std::size_t read(std::uint8_t* data, std::size_t max, int timeoutMs) override {
        std::unique_lock<std::mutex> lock(in_->mutex);
        // Wakes on data or on close; the predicate also catches a notify that came before the
        // wait.
        const auto ready = [this] { return !in_->bytes.empty() || in_->closed; };
        if (timeoutMs < 0)
            in_->changed.wait(lock, ready);
        else if (!in_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
            throw DeviceError(
                DeviceError::Kind::Timeout,
                QStringLiteral("no answer from the terminal within %1 ms").arg(timeoutMs));
        // An empty buffer here means the pipe is closed, because queued bytes are always returned
        // first.
        if (in_->bytes.empty())
            throw DeviceError(DeviceError::Kind::Io, QStringLiteral("link closed by the terminal"));
        // Takes at most max bytes from the front: with 10 queued and max 4, 4 are returned and 6
        // stay for the next read.
        const std::size_t n = std::min(max, in_->bytes.size());
        std::copy_n(in_->bytes.begin(), n, data);
        in_->bytes.erase(in_->bytes.begin(), in_->bytes.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }

    // Closes both directions, so the peer's writes fail at once and its reads fail once drained;
    // each pipe is locked in turn, never both together.
    void close() override {
        for (const auto& pipe : {in_, out_}) {
            const std::lock_guard<std::mutex> lock(pipe->mutex);
            pipe->closed = true;
            pipe->changed.notify_all();
        }
    }

private:
    std::shared_ptr<MemoryPipe> in_;
    std::shared_ptr<MemoryPipe> out_;
};

} // namespace

TransportPair makeMemoryTransportPair() {
    // first reads backward and writes forward, second does the reverse.
    auto forward = std::make_shared<MemoryPipe>();
    auto backward = std::make_shared<MemoryPipe>();
    return {std::make_unique<MemoryTransport>(backward, forward),
            std::make_unique<MemoryTransport>(forward, backward)};
}
