#pragma once
// How slowly an answer may arrive. The time-out of a read bounds silence only: a terminal that
// sends one byte every few seconds would hold a collection for ever. Every real link (9600 baud
// gives 960 bytes/s) brings far more than the least rate here, so an answer whose bytes arrive
// more slowly than that over a whole window is given up.

#include <chrono>
#include <cstddef>

class AnswerPace {
public:
    // At least minBytesPerSecond, measured over windows of windowMs from the request on.
    AnswerPace(int minBytesPerSecond, int windowMs);

    // Counts bytes that arrived. Throws DeviceError(TooSlow) once a whole window has passed
    // with fewer bytes than the rate asks for.
    void arrived(std::size_t bytes);

private:
    using Clock = std::chrono::steady_clock;
    double minBytesPerSecond_;
    Clock::duration window_;
    Clock::time_point windowStart_;
    std::size_t windowBytes_ = 0;
};
