#pragma once
// Distance on the emulator's side of a link (terminal-emulator --latency): every byte reaches
// the terminal a fixed time after it arrived, and every byte the terminal sends leaves that
// time later, each on its own clock, so bytes that arrive while others are in transit are not
// held behind them and the terminal's own work is not slowed. A helper thread carries the bytes
// between the link and the terminal.

#include "device_error.h"
#include "transport.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class DelayLine : public Transport {
public:
    // oneWay: the time in transit in each direction.
    DelayLine(std::unique_ptr<Transport> link, std::chrono::microseconds oneWay);
    ~DelayLine() override;
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    // Never waits: the bytes are on their way once handed over.
    void write(const std::uint8_t* data, std::size_t size, int timeoutMs) override;
    std::size_t read(std::uint8_t* data, std::size_t max, int timeoutMs) override;
    // What was written still arrives; then the link is closed.
    void close() override;

private:
    using Clock = std::chrono::steady_clock;
    struct Piece {
        Clock::time_point due;
        ByteVector bytes;
    };

    void carry();
    // Sends the pieces that are due; false once the link failed.
    bool sendDue(std::unique_lock<std::mutex>& lock);

    std::unique_ptr<Transport> link_;
    std::chrono::microseconds oneWay_;
    std::mutex mutex_;
    std::condition_variable arrived_; // a piece came in, or the incoming side ended
    std::deque<Piece> incoming_;
    std::deque<Piece> outgoing_;
    std::size_t incomingAt_ = 0;            // bytes of the first incoming piece already read
    std::optional<DeviceError> inFailure_;  // why no more bytes come in
    std::optional<DeviceError> outFailure_; // why bytes can no longer go out
    bool closing_ = false;
    std::thread carrier_;
};

// The link itself, or, for a round trip of latencyMs above 0, the link behind a delay line of
// half of it each way.
std::unique_ptr<Transport> withLatency(std::unique_ptr<Transport> link, int latencyMs);
