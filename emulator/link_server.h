#pragma once
// Serves one terminal family over transports: a TCP listener (one client at a time, several in
// sequence) and optionally a pseudo-terminal, each conversation through a FramedLink, with the
// fault plan applied to every answer.

#include "byte_vector.h"
#include "fault_plan.h"
#include "frame.h"

#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>

class FramedLink;

// The answer to one request, named after the operation it answers when the fault plan ties a
// fault to operations.
class Transport;

struct Reply {
    QString operation;
    std::uint8_t status = frame::Refused;
    ByteVector payload;
    // An answer the terminal keeps ready, already framed for this request: sent as it is.
    const ByteVector* framed = nullptr;
};

// The conversation on one link: one answer per request, in order.
class LinkSession {
public:
    virtual ~LinkSession() = default;
    virtual Reply answer(const frame::Frame& request) = 0;
};

// A terminal family (the protocol it speaks); makes one session per link.
class TerminalFamily {
public:
    virtual ~TerminalFamily() = default;
    virtual std::unique_ptr<LinkSession> newSession() = 0;
};

// A peer that began a request and sends no more of it within this time is dropped.
constexpr int DefaultStallTimeoutMs = 10000;

// Raised when the emulator is asked to stop: a fault's pause, an answer sent byte by byte, or
// a link's wait for a peer that neither reads nor writes ends at once instead of holding the
// stop up.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void raise();
    void clear();
    bool raised() const;
    // Waits ms milliseconds; false (at once) when a stop is raised.
    bool pause(int ms);
    // Readable while a stop is raised: the links' transports wait on it too
    // (FdTransport::setInterrupt).
    int wakeFd() const { return wakeFd_; }

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool raised_ = false;
    int wakeFd_ = -1;
};

// Answers the requests arriving on link until the peer closes it, stalls inside a frame, a
// fault cuts it or stop is raised. Sessions of one family may run on several threads:
// familyLock is held while a request is answered.
void serveConversation(FramedLink& link, LinkSession& session, const FaultPlan& faults,
                       std::mutex& familyLock, int stallTimeoutMs, StopSignal& stop);

class LinkServer {
public:
    LinkServer(TerminalFamily& family, const FaultPlan& faults);
    ~LinkServer();
    LinkServer(const LinkServer&) = delete;
    LinkServer& operator=(const LinkServer&) = delete;

    // host:port, port 0 picks a free one; false with errorText().
    bool listen(const QString& hostPort);
    // A new pseudo-terminal with a symbolic link at linkPath.
    bool openPty(const QString& linkPath);
    void setStallTimeoutMs(int ms) { stallTimeoutMs_ = ms; }
    // Every link from now on carries frames with this round trip (--latency).
    void setLatencyMs(int ms) { latencyMs_ = ms; }
    QString listeningAddress() const { return address_; }
    QString errorText() const { return error_; }
    // From now on SIGTERM and SIGINT make run() return instead of ending the process at once,
    // so the terminal's state can be put in order first.
    static void stopOnTermination();
    // Serves until the process is ended, or asked to stop (stopOnTermination).
    void run();

private:
    void servePty();
    // Waits for SIGTERM or SIGINT, then raises the stop, which ends the links' waits, and wakes
    // run() by shutting its listening socket down.
    void awaitStop();
    // A new session of the family, made under the family's lock.
    std::unique_ptr<LinkSession> newSession();
    // A transport over fd whose waits a stop ends, at the server's distance.
    std::unique_ptr<Transport> interruptible(int fd, bool isSocket);

    TerminalFamily& family_;
    FaultPlan faults_;
    int stallTimeoutMs_ = DefaultStallTimeoutMs;
    int latencyMs_ = 0;
    std::mutex familyLock_;
    int listenFd_ = -1;
    QString address_;
    QString error_;
    QString ptyLinkPath_;
    int ptyMasterFd_ = -1;
    StopSignal stop_;
    int ptySlaveFd_ = -1;
};
