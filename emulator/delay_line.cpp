/*
 * Delays a transport in both directions. write() queues each piece with a due time, and the
 * carrier thread sends it to the wrapped link once that time comes. Between sends, the carrier
 * reads the link and queues what comes in for read(), due one way later. One mutex guards both
 * queues, the two failures and closing_, and arrived_ wakes waiting readers and the carrier.
 */
#include "delay_line.h"

#include <algorithm>

namespace {

// Whole milliseconds to wait for a time point, rounded up so that a wait never ends early.
int millisecondsUntil(std::chrono::steady_clock::time_point when) {
    const auto left = when - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    // Example: 1.2 ms left gives 2, so the link read bounded by this value returns no earlier than
    // the next piece is due.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

} // namespace

DelayLine::DelayLine(std::unique_ptr<Transport> link, std::chrono::microseconds oneWay)
    : link_(std::move(link)), oneWay_(oneWay) {
    carrier_ = std::thread([this] { carry(); });
}

DelayLine::~DelayLine() {
    close();
    carrier_.join();
    link_->close();
}

void DelayLine::write(const std::uint8_t* data, std::size_t size, int) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (outFailure_)
        throw *outFailure_;
    if (closing_)
        throw DeviceError(DeviceError::Kind::Io, QStringLiteral("link closed"));
    // The due time is taken at the moment of writing, so each piece waits one way from its own
    // arrival and is not held behind earlier pieces.
    outgoing_.push_back({Clock::now() + oneWay_, ByteVector(data, data + size)});
    arrived_.notify_all();
}

std::size_t DelayLine::read(std::uint8_t* data, std::size_t max, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const Clock::time_point deadline = timeoutMs < 0
                                           ? Clock::time_point::max()
                                           : Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const Clock::time_point now = Clock::now();
        // Only a piece whose time has come is handed out. A partly read piece stays at the front,
        // with incomingAt_ marking how far it was read, so a small buffer takes one piece over
        // several calls.
        if (!incoming_.empty() && incoming_.front().due <= now) {
            Piece& piece = incoming_.front();
            const std::size_t n = std::min(max, piece.bytes.size() - incomingAt_);
            std::copy_n(piece.bytes.begin() + static_cast<std::ptrdiff_t>(incomingAt_), n, data);
            incomingAt_ += n;
            if (incomingAt_ == piece.bytes.size()) {
                incoming_.pop_front();
                incomingAt_ = 0;
            }
            return n;
        }
        // An incoming failure is raised only after every piece already received has been read,
        // while an outgoing failure is raised at once.
        if (incoming_.empty() && inFailure_)
            throw *inFailure_;
        if (outFailure_)
            throw *outFailure_;
        if (now >= deadline)
            throw DeviceError(
                DeviceError::Kind::Timeout,
                QStringLiteral("no answer from the terminal within %1 ms").arg(timeoutMs));
        const Clock::time_point wake =
            incoming_.empty() ? deadline : std::min(deadline, incoming_.front().due);
        if (wake == Clock::time_point::max())
            arrived_.wait(lock);
        else
            arrived_.wait_until(lock, wake);
    }
}

void DelayLine::close() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    arrived_.notify_all();
}

bool DelayLine::sendDue(std::unique_lock<std::mutex>& lock) {
    // The piece leaves the queue before the lock is released around the link write. This keeps
    // write() and read() from blocking while a slow peer takes bytes.
    while (!outgoing_.empty() && outgoing_.front().due <= Clock::now()) {
        const ByteVector bytes = std::move(outgoing_.front().bytes);
        outgoing_.pop_front();
        lock.unlock();
        try {
            // A client that takes nothing for this long is gone, as with the link itself.
            link_->write(bytes.data(), bytes.size(), 30000);
        } catch (const DeviceError& e) {
            lock.lock();
            outFailure_ = e;
            arrived_.notify_all();
            return false;
        }
        lock.lock();
    }
    return true;
}

void DelayLine::carry() {
    ByteVector buffer(64 * 1024);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!sendDue(lock) || (closing_ && outgoing_.empty()))
            return;
        // A piece written from now on comes due no sooner than one way from now.
        const Clock::time_point next =
            outgoing_.empty() ? Clock::now() + oneWay_ : outgoing_.front().due;
        // After a read failure or during close the link is not read again; the thread only waits
        // to send what comes due, and a notification can wake it early.
        if (inFailure_ || closing_) {
            arrived_.wait_until(lock, next);
            continue;
        }
        lock.unlock();
        std::size_t n = 0;
        std::optional<DeviceError> failure;
        try {
            // The read is bounded by the next due time, so a piece written meanwhile is still sent
            // on time, since it comes due no sooner than that. A timeout here only means nothing
            // came in.
            n = link_->read(buffer.data(), buffer.size(), millisecondsUntil(next));
        } catch (const DeviceError& e) {
            if (e.kind() != DeviceError::Kind::Timeout)
                failure = e;
        }
        lock.lock();
        if (n > 0)
            incoming_.push_back(
                {Clock::now() + oneWay_,
                 ByteVector(buffer.begin(), buffer.begin() + static_cast<long>(n))});
        if (failure)
            inFailure_ = failure;
        if (n > 0 || failure)
            arrived_.notify_all();
    }
}

// Example: a latencyMs of 40 becomes 20000 microseconds in transit each way.
std::unique_ptr<Transport> withLatency(std::unique_ptr<Transport> link, int latencyMs) {
    if (latencyMs <= 0)
        return link;
    return std::make_unique<DelayLine>(std::move(link), std::chrono::microseconds(latencyMs) * 500);
}
