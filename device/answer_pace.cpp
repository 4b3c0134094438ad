/*
 * Rates answer bytes against waited time, not wall time. waiting() and answered() bracket each
 * wait and add it to waitedBefore_, and arrived() checks the bytes counted since windowStart_ once
 * a whole window of waited time has passed. Calls to waiting() and answered() are expected to
 * alternate.
 */
#include "answer_pace.h"

#include "device_error.h"

AnswerPace::AnswerPace(int minBytesPerSecond, int windowMs)
    : minBytesPerSecond_(minBytesPerSecond), window_(std::chrono::milliseconds(windowMs)) {}

void AnswerPace::waiting() {
    waitStart_ = Clock::now();
    waiting_ = true;
}

void AnswerPace::answered() {
    // answered() takes the finished wait into waitedBefore_ while waiting_ is still true, so
    // waited() still includes it.
    waitedBefore_ = waited();
    waiting_ = false;
}

AnswerPace::Clock::duration AnswerPace::waited() const {
    return waiting_ ? waitedBefore_ + (Clock::now() - waitStart_) : waitedBefore_;
}

// Example: a least rate of 100 bytes/s and a 30 s window. 2000 bytes over 30 s of waiting gives
// 66.7 bytes/s and throws TooSlow. 4000 bytes gives 133.3 bytes/s and starts a new window at now.
void AnswerPace::arrived(std::size_t bytes) {
    windowBytes_ += bytes;
    const Clock::duration now = waited();
    const Clock::duration elapsed = now - windowStart_;
    if (elapsed < window_)
        return;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = static_cast<double>(windowBytes_) / seconds;
    if (rate < minBytesPerSecond_)
        throw DeviceError(DeviceError::Kind::TooSlow,
                          QStringLiteral("answers arrive at %1 bytes/s, below %2 bytes/s")
                              .arg(rate, 0, 'f', 1)
                              .arg(minBytesPerSecond_));
    windowStart_ = now;
    windowBytes_ = 0;
}
