#include "link_server.h"

#include "delay_line.h"
#include "framed_link.h"
#include "transport.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// An answer the client does not take within this time is dropped with the link.
constexpr int WriteTimeoutMs = 30000;

// Sends the encoded answer with the faults the plan names for its operation; false when the
// link is to be dropped. A fault's pause ends at once when the emulator is asked to stop.
bool deliver(FramedLink& link, const frame::Frame& request, const Reply& reply,
             const FaultPlan& faults, StopSignal& stop) {
    if (FaultPlan::matches(faults.silent, reply.operation))
        return true;
    if (!stop.pause(faults.delayMs))
        return false;
    ByteVector own;
    if (!reply.framed)
        FramedLink::encodeAnswer(own, request, reply.status, reply.payload.data(),
                                 reply.payload.size());
    // A kept answer goes out as it is; only a damaged one is copied.
    const ByteVector* bytes = reply.framed ? reply.framed : &own;
    if (FaultPlan::matches(faults.malformed, reply.operation) && !bytes->empty()) {
        if (bytes != &own)
            own = *bytes;
        own.back() ^= 0xFF; // the checksum no longer matches
        bytes = &own;
    }
    if (faults.closeAfterBytes >= 0 && FaultPlan::matches(faults.closeOn, reply.operation)) {
        const std::size_t cut =
            std::min(bytes->size(), static_cast<std::size_t>(faults.closeAfterBytes));
        link.send(bytes->data(), cut);
        return false;
    }
    if (FaultPlan::matches(faults.trickle, reply.operation)) {
        // Until the client gives up and closes the link.
        for (std::size_t i = 0; i < bytes->size(); ++i) {
            if (!stop.pause(faults.trickleMs))
                return false;
            link.send(bytes->data() + i, 1);
        }
        return true;
    }
    link.send(bytes->data(), bytes->size());
    return true;
}

} // namespace

StopSignal::StopSignal() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void StopSignal::raise() {
    const std::lock_guard<std::mutex> lock(mutex_);
    raised_ = true;
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0 && ::write(wakeFd_, &one, sizeof one) < 0) {
        // Already raised (the counter is full): it stays readable.
    }
    wake_.notify_all();
}

void StopSignal::clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    raised_ = false;
    std::uint64_t count = 0;
    if (wakeFd_ >= 0 && ::read(wakeFd_, &count, sizeof count) < 0) {
        // Not raised: nothing to take.
    }
}

bool StopSignal::raised() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return raised_;
}

bool StopSignal::pause(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ms > 0)
        wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return raised_; });
    return !raised_;
}

void serveConversation(FramedLink& link, LinkSession& session, const FaultPlan& faults,
                       std::mutex& familyLock, int stallTimeoutMs, StopSignal& stop) {
    try {
        frame::Frame request;
        while (link.receive(request, stallTimeoutMs)) {
            std::unique_lock<std::mutex> lock(familyLock);
            const Reply reply = session.answer(request);
            // The answer may point at what the terminal keeps; it is sent before another
            // conversation can change it.
            if (!deliver(link, request, reply, faults, stop))
                break;
        }
    } catch (const DeviceError&) {
        // A stalled or vanished peer: the conversation ends with its link.
    }
    link.close();
}

LinkServer::LinkServer(TerminalFamily& family, const FaultPlan& faults)
    : family_(family), faults_(faults) {}

LinkServer::~LinkServer() {
    if (ptyMasterFd_ >= 0)
        ::close(ptyMasterFd_);
    if (ptySlaveFd_ >= 0)
        ::close(ptySlaveFd_);
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (!ptyLinkPath_.isEmpty())
        QFile::remove(ptyLinkPath_);
}

bool LinkServer::listen(const QString& hostPort) {
    const int colon = hostPort.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const int port = hostPort.mid(colon + 1).toInt(&portOk);
    if (colon <= 0 || !portOk || port < 0 || port > 65535) {
        error_ = QStringLiteral("--listen wants HOST:PORT, got \"%1\"").arg(hostPort);
        return false;
    }
    const QByteArray host = hostPort.left(colon).toUtf8();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found) !=
            0 ||
        !found) {
        error_ = QStringLiteral("cannot resolve %1").arg(QString::fromUtf8(host));
        return false;
    }
    listenFd_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const bool ok = listenFd_ >= 0 && ::bind(listenFd_, found->ai_addr, found->ai_addrlen) == 0 &&
                    ::listen(listenFd_, 4) == 0;
    ::freeaddrinfo(found);
    if (!ok) {
        error_ = QStringLiteral("cannot listen on %1: %2")
                     .arg(hostPort, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &len);
    const int boundPort =
        ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    address_ = QStringLiteral("%1:%2").arg(QString::fromUtf8(host)).arg(boundPort);
    return true;
}

bool LinkServer::openPty(const QString& linkPath) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        error_ = QStringLiteral("cannot make a pseudo-terminal: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QByteArray slaveName = ::ptsname(master);
    // Holding the slave side open keeps the master readable between clients, and sets the
    // line raw for every client that opens it.
    ptySlaveFd_ = ::open(slaveName.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ptySlaveFd_ < 0 || !makeRawTerminal(ptySlaveFd_, 9600)) {
        error_ = QStringLiteral("cannot prepare %1").arg(QString::fromLocal8Bit(slaveName));
        return false;
    }
    QFile::remove(linkPath);
    if (::symlink(slaveName.constData(), QFile::encodeName(linkPath).constData()) != 0) {
        error_ = QStringLiteral("cannot link %1: %2")
                     .arg(linkPath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ptyLinkPath_ = linkPath;
    ptyMasterFd_ = master;
    return true;
}

std::unique_ptr<Transport> LinkServer::interruptible(int fd, bool isSocket) {
    // A pseudo-terminal cannot be shut down like a socket: a stop wakes its waits this way.
    auto transport = std::make_unique<FdTransport>(fd, isSocket);
    transport->setInterrupt(stop_.wakeFd());
    return withLatency(std::move(transport), latencyMs_);
}

std::unique_ptr<LinkSession> LinkServer::newSession() {
    const std::lock_guard<std::mutex> lock(familyLock_);
    return family_.newSession();
}

void LinkServer::servePty() {
    // A pseudo-terminal cannot be hung up: one conversation after another over the same line,
    // each on a descriptor of its own so that ending one does not close the line.
    for (;;) {
        const int fd = ::fcntl(ptyMasterFd_, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return;
        FramedLink link(interruptible(fd, false), WriteTimeoutMs);
        std::unique_ptr<LinkSession> session = newSession();
        serveConversation(link, *session, faults_, familyLock_, stallTimeoutMs_, stop_);
        const std::lock_guard<std::mutex> lock(familyLock_);
        session.reset();
    }
}

void LinkServer::stopOnTermination() {
    // Blocked in every thread (threads made later inherit the mask) and taken by awaitStop(),
    // which wakes whatever the server waits for: a client, room to send, a fault's pause.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void LinkServer::awaitStop() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    int signal = 0;
    ::sigwait(&signals, &signal);
    stop_.raise();
    ::shutdown(listenFd_, SHUT_RDWR);
}

void LinkServer::run() {
    sigset_t blocked;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
    if (sigismember(&blocked, SIGTERM) == 1)
        std::thread([this] { awaitStop(); }).detach();
    if (ptyMasterFd_ >= 0)
        std::thread([this] { servePty(); }).detach();
    while (!stop_.raised()) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (!stop_.raised() && (errno == EINTR || errno == ECONNABORTED))
                continue;
            break;
        }
        // Answers go out at once, not held back for the client's acknowledgement.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A stop raised from here on ends the link's first wait.
        FramedLink link(interruptible(fd, true), WriteTimeoutMs);
        std::unique_ptr<LinkSession> session = newSession();
        serveConversation(link, *session, faults_, familyLock_, stallTimeoutMs_, stop_);
        const std::lock_guard<std::mutex> lock(familyLock_);
        session.reset();
    }
    // The pseudo-terminal's conversation may still be going: it is held off from here on.
    familyLock_.lock();
}
