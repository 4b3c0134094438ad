#pragma once
// One framed conversation over a transport, for both terminal families and for the emulator:
// sequence numbers, long answers in pieces, deadlines, resynchronisation after noise, and the
// hex wire log (QT_LOGGING_RULES="selvano.device.wire=true").

#include "device_error.h"
#include "frame.h"
#include "pipelined.h"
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
    // Requests in flight at once when many independent items go out (docs/protocol.md,
    // "Pipelined requests"; chosen by measurement, docs/performance.md). Far below the 65,536
    // sequence numbers, so no two requests in flight share one.
    static constexpr std::size_t DefaultWindow = 512;
    static constexpr std::size_t MaxWindow = 4096;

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
    // How many requests pipeline() keeps in flight (1 .. MaxWindow; 1 asks one at a time).
    void setWindow(std::size_t window);
    std::size_t window() const { return window_; }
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

    // Independent requests sent while the answers to earlier ones are on their way: up to
    // window() in flight, each answer matched to its request by sequence number (the terminal
    // answers in order). next() fills in the next request or says to wait or end (NextItem);
    // inFlight is how many requests are sent and not yet answered. answered() gets the answers
    // in the order of the requests.
    // A link that breaks, times out or brings a damaged or foreign answer is closed and throws
    // DeviceError once every answer that arrived before has gone to answered(): the requests
    // not answered were sent or not, but none is known to be done. What next() or answered()
    // throws is thrown once the requests already sent are answered (the answers after it are
    // not handed over): the link stays in step and open.
    struct Request {
        std::uint8_t command = 0;
        ByteVector payload;
    };
    using NextRequest = std::function<NextItem(Request& request, std::size_t inFlight)>;
    using Answered = std::function<void(Answer&& answer)>;
    void pipeline(std::uint32_t device, const NextRequest& next, const Answered& answered);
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
    struct InFlight {
        std::uint16_t sequence;
        std::uint8_t command;
    };
    // The whole answer to request, its pieces joined; at least minBytesPerSecond arrive from
    // the moment it is awaited.
    Answer gather(const InFlight& request, std::uint32_t device);
    // Whether the inbox holds a whole frame, so the answer it starts can be taken at once.
    bool frameWaiting() const;
    // Writes bytes; while the terminal takes no more, what it sends is read into the inbox.
    void writeReading(const ByteVector& bytes);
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
    std::size_t window_ = DefaultWindow;
    // Bytes are read into room that is not cleared first: a frame is never longer than what
    // arrived, so nothing uninitialised is ever looked at.
    std::unique_ptr<std::uint8_t[]> inbox_;
    std::size_t capacity_ = 0;
    std::size_t end_ = 0;   // bytes held
    std::size_t start_ = 0; // where the next frame begins in inbox_
    std::function<void(qint64, qint64)> progress_;
    std::unique_ptr<AnswerPace> pace_; // made by the first call
};
