#pragma once
// One framed conversation over a transport, for both terminal families and for the emulator:
// sequence numbers, long answers in pieces, deadlines, resynchronisation after noise, and the
// hex wire log (QT_LOGGING_RULES="selvano.device.wire=true").

#include "device_error.h"
#include "frame.h"
#include "transport.h"

#include <QtGlobal>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class AnswerPace;

class FramedLink {
public:
    // Pieces of a long answer carry this much of it each.
    static constexpr std::size_t ChunkPiece = 32 * 1024;
    // Far above what a terminal holds: 1,000,000 records at 64 bytes each (they take about
    // 3.3), or a user list of 10,000 (about 1 MB).
    static constexpr std::uint32_t MaxAnswer = 64u << 20;

    explicit FramedLink(std::unique_ptr<Transport> transport, int timeoutMs = 5000);
    ~FramedLink();
    FramedLink(const FramedLink&) = delete;
    FramedLink& operator=(const FramedLink&) = delete;

    // Longest wait for a write, and for each answer or piece to arrive.
    void setTimeoutMs(int timeoutMs) { timeoutMs_ = timeoutMs; }
    // The least pace of the answers: at least minBytesPerSecond over every window of windowMs
    // spent waiting for them, across the answers of the link, or the answer is given up
    // (DeviceError TooSlow, see AnswerPace).
    void setAnswerPace(int minBytesPerSecond, int windowMs);
    // The longest answer the calls from now on take (at most MaxAnswer): a request whose answer
    // is known to be short refuses a longer one as it is announced, before any of it is kept.
    void setAnswerLimit(std::uint32_t bytes) { answerLimit_ = std::min(bytes, MaxAnswer); }
    int timeoutMs() const { return timeoutMs_; }
    bool isOpen() const { return transport_ != nullptr; }
    void close();

    // --- The client's side ---

    struct Answer {
        std::uint8_t status = frame::Ok; // Ok for a whole long answer too
        ByteVector payload;
    };
    // Sends one request under the next sequence number and gathers its whole answer. A broken
    // link, a time-out, a damaged frame or an answer to another request closes the link and
    // throws DeviceError (Io, Timeout, Protocol, TooSlow). An answer announced larger than
    // the answer limit is refused before any piece of it is kept.
    Answer call(std::uint8_t command, std::uint32_t device, const ByteVector& payload);
    // The next whole frame as it arrives (a raw exchange); a damaged frame closes the link and
    // throws DeviceError(Protocol).
    frame::Frame readFrame();
    // Called while a long answer arrives: bytes received so far, total.
    void setProgressHandler(std::function<void(qint64, qint64)> handler) {
        progress_ = std::move(handler);
    }

    // --- The terminal's side ---

    // The next whole request; noise and damaged frames before it are skipped. false when the
    // peer closed the link. A frame begun but not finished within stallMs throws
    // DeviceError(Timeout): a stalled peer is dropped. Waiting between requests has no limit.
    bool receive(frame::Frame& request, int stallMs);
    // Appends the answer to request: one frame, or Chunk pieces when payload is longer than a
    // piece and the status is Ok.
    static void encodeAnswer(ByteVector& out, const frame::Frame& request, std::uint8_t status,
                             const std::uint8_t* payload, std::size_t size);
    // Writes encoded bytes as they are (logged); throws what the transport throws.
    void send(const std::uint8_t* data, std::size_t size);

private:
    // Reads more bytes into the inbox within timeoutMs; throws what the transport throws, and
    // with a pace DeviceError(TooSlow).
    void fill(int timeoutMs, AnswerPace* pace = nullptr);
    // The next whole frame in place: its payload stays valid until the next read.
    frame::FrameView readView(AnswerPace* pace);
    [[noreturn]] void fail(DeviceError::Kind kind, const QString& text);

    std::unique_ptr<Transport> transport_;
    int timeoutMs_;
    int minAnswerRate_ = 100;
    int answerRateWindowMs_ = 30000;
    std::uint32_t answerLimit_ = MaxAnswer;
    std::uint16_t sequence_ = 0;
    // Bytes are read into room that is not cleared first: a frame is never longer than what
    // arrived, so nothing uninitialised is ever looked at.
    std::unique_ptr<std::uint8_t[]> inbox_;
    std::size_t capacity_ = 0;
    std::size_t end_ = 0;   // bytes held
    std::size_t start_ = 0; // where the next frame begins in inbox_
    std::function<void(qint64, qint64)> progress_;
    std::unique_ptr<AnswerPace> pace_; // made by the first call
};
