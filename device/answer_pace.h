#pragma once
// How slowly a terminal's answers may arrive. The time-out of a read bounds silence only: a
// terminal that sends one byte every few seconds would hold a collection for ever. Every real
// link (9600 baud gives 960 bytes/s) brings far more than the least rate here, so a link whose
// bytes arrive more slowly than that over a whole window is given up. The windows run over the
// time spent waiting for answers, across all the answers of the link: a terminal that answers
// each of many short requests slowly, none of them taking a whole window, is given up too.

#include <chrono>
#include <cstddef>

class AnswerPace {
public:
    // At least minBytesPerSecond, measured over windows of windowMs of waiting.
    AnswerPace(int minBytesPerSecond, int windowMs);

    // A request went out: the wait for its answer counts from now, until answered().
    void waiting();
    void answered();

    // Counts bytes that arrived. Throws DeviceError(TooSlow) once a whole window of waiting
    // has passed with fewer bytes than the rate asks for.
    void arrived(std::size_t bytes);

private:
    using Clock = std::chrono::steady_clock;
    Clock::duration waited() const;

    double minBytesPerSecond_;
    Clock::duration window_;
    Clock::duration waitedBefore_{}; // in the waits that ended
    Clock::time_point waitStart_;
    bool waiting_ = false;
    Clock::duration windowStart_{}; // in waited time
    std::size_t windowBytes_ = 0;
};
