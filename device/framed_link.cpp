/*
 * Carries frames over a Transport for both the client and the answering side. Incoming bytes
 * collect in inbox_, whose live region runs from start_ to end_. fill() compacts and grows it
 * before each read, and readView() and receive() parse frames out of it. On the client side,
 * pipeline() keeps up to window_ requests in flight and writes them in batches while reading
 * answers. gather() puts each answer back together, pieces included, while AnswerPace times the
 * waits. fail() closes the transport before throwing, so a link that lost step is not used again.
 */
#include "framed_link.h"

#include "answer_pace.h"
#include "wire_primitives.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>

namespace {

// Wire bytes are logged only when debug output is enabled for this category; by default it shows
// warnings only.
Q_LOGGING_CATEGORY(lcWire, "selvano.device.wire", QtWarningMsg)

// Memory reserved up front for an announced answer; a larger one grows as pieces arrive, so
// what an answer costs follows the bytes that came, not what a terminal announced.
constexpr std::uint32_t MaxReserve = 1u << 20;
constexpr std::size_t ReadBlock = 64 * 1024;

// A log-in carries the communication password: only the header of such a request is shown.
bool carriesPassword(const std::uint8_t* data, std::size_t size) {
    // data[6] is the command byte of the header.
    if (size < frame::HeaderSize)
        return false;
    return data[6] == frame::Login || data[6] == control::CmdLink;
}

// Every frame in and out passes here, for both families and the emulator.
void logBytes(const char* direction, const std::uint8_t* data, std::size_t size) {
    if (!lcWire().isDebugEnabled())
        return;
    std::size_t shown = std::min<std::size_t>(size, 256);
    if (carriesPassword(data, size))
        shown = frame::HeaderSize;
    qCDebug(lcWire, "%s %zu bytes: %s%s", direction, size,
            qPrintable(BytesToHex(ByteVector(data, data + shown))), shown < size ? "..." : "");
}

} // namespace

FramedLink::FramedLink(std::unique_ptr<Transport> transport, int timeoutMs)
    : transport_(std::move(transport)), timeoutMs_(timeoutMs > 0 ? timeoutMs : 5000) {}

FramedLink::~FramedLink() {
    close();
}

void FramedLink::close() {
    if (transport_)
        transport_->close();
    transport_.reset();
    // Resetting the indices drops any buffered bytes; the inbox_ memory itself is kept.
    end_ = 0;
    start_ = 0;
}

void FramedLink::setWindow(std::size_t window) {
    // The clamp turns 0 into 1, so pipeline() can always send at least one request.
    window_ = std::clamp<std::size_t>(window, 1, MaxWindow);
}

void FramedLink::setAnswerPace(int minBytesPerSecond, int windowMs) {
    minAnswerRate_ = std::max(0, minBytesPerSecond);
    answerRateWindowMs_ = windowMs > 0 ? windowMs : 30000;
    // Dropping pace_ makes the next gather() build a new AnswerPace from these values.
    pace_.reset();
}

// fail() never returns normally, which readView's loop and gather's default case rely on.
void FramedLink::fail(DeviceError::Kind kind, const QString& text) {
    close();
    throw DeviceError(kind, text);
}

void FramedLink::fill(int timeoutMs, AnswerPace* pace) {
    // The unfinished frame moves to the front; the room grows to hold a whole frame.
    const std::size_t held = end_ - start_;
    // Growth example: capacity 64 KiB holding 10 KiB gives max(128 KiB, 74 KiB) = 128 KiB. The
    // first call, with capacity 0, gives 64 KiB. Doubling keeps the copying cost proportional to
    // the bytes received.
    if (held + ReadBlock > capacity_) {
        const std::size_t capacity = std::max(2 * capacity_, held + ReadBlock);
        std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[capacity]);
        if (held > 0)
            std::memcpy(bigger.get(), inbox_.get() + start_, held);
        inbox_ = std::move(bigger);
        capacity_ = capacity;
    } else if (start_ > 0 && held > 0) {
        std::memmove(inbox_.get(), inbox_.get() + start_, held);
    }
    start_ = 0;
    end_ = held;
    // Each read may fill all the free room, which is at least ReadBlock; the bytes read, zero
    // included, go to the pace.
    const std::size_t n = transport_->read(inbox_.get() + end_, capacity_ - end_, timeoutMs);
    end_ += n;
    if (pace)
        pace->arrived(n);
}

void FramedLink::send(const std::uint8_t* data, std::size_t size) {
    if (!transport_)
        throw DeviceError(DeviceError::Kind::Io, QStringLiteral("not connected"));
    logBytes("out", data, size);
    transport_->write(data, size, timeoutMs_);
}

frame::FrameView FramedLink::readView(AnswerPace* pace) {
    frame::FrameView f;
    for (;;) {
        std::size_t used = 0;
        // A Complete view points into inbox_, so it stays valid only until the next fill() moves
        // or replaces the buffer.
        const auto parse = frame::decodeView(inbox_.get() + start_, end_ - start_, f, used);
        if (parse == frame::Parse::Complete) {
            logBytes("in", inbox_.get() + start_, used);
            start_ += used;
            return f;
        }
        if (parse == frame::Parse::Malformed)
            fail(DeviceError::Kind::Protocol, QStringLiteral("malformed frame from the terminal"));
        fill(timeoutMs_, pace);
    }
}

frame::Frame FramedLink::readFrame() {
    // The payload is copied before any later read can overwrite it in inbox_.
    return readView(nullptr).copy();
}

FramedLink::Answer FramedLink::call(std::uint8_t command, std::uint32_t device,
                                    const ByteVector& payload) {
    Answer result;
    bool sent = false;
    // A pipeline of one request: next hands it out once, then ends.
    pipeline(
        device,
        [&](Request& request, std::size_t) {
            if (sent)
                return NextItem::End;
            request = {command, payload};
            sent = true;
            return NextItem::Send;
        },
        [&](Answer&& answer) { result = std::move(answer); });
    return result;
}

void FramedLink::pipeline(std::uint32_t device, const NextRequest& next, const Answered& answered) {
    if (!transport_)
        throw DeviceError(DeviceError::Kind::Io, QStringLiteral("not connected"));
    // Whatever an earlier, broken-off answer left behind belongs to no request.
    end_ = 0;
    start_ = 0;
    std::deque<InFlight> inFlight;
    std::exception_ptr stopped;           // what next() or answered() threw
    bool handedOver = true;               // answers go to answered() until it throws
    std::optional<DeviceError> unwritten; // the link broke while requests went out
    bool more = true;
    ByteVector out;
    Request request;
    try {
        for (;;) {
            out.clear();
            // Fills the window: next is asked for requests while there is room and neither next(),
            // answered() nor a write has failed.
            while (more && !stopped && !unwritten && inFlight.size() < window_) {
                NextItem step = NextItem::End;
                try {
                    step = next(request, inFlight.size());
                } catch (...) {
                    stopped = std::current_exception();
                    break;
                }
                // Wait with requests in flight goes on to read answers. Wait with none in flight
                // asks next again straight away.
                if (step == NextItem::Wait && !inFlight.empty())
                    break;
                if (step == NextItem::Wait)
                    continue;
                if (step == NextItem::End) {
                    more = false;
                    break;
                }
                // Each request takes the next sequence number, kept in 16 bits.
                const std::uint16_t sequence = ++sequence_;
                const std::size_t at = out.size();
                // All requests of a batch are encoded into one buffer so they go out in one write.
                frame::encodeInto(out, request.command, frame::Ok, device, sequence,
                                  request.payload.data(), request.payload.size());
                logBytes("out", out.data() + at, out.size() - at);
                inFlight.push_back({sequence, request.command});
            }
            if (!out.empty()) {
                try {
                    // writeReading drains incoming answers into inbox_ whenever the peer has
                    // something to read, so neither side stalls on a full buffer.
                    writeReading(out);
                } catch (const DeviceError& e) {
                    // Answers that came before the break still tell what was done.
                    if (e.kind() == DeviceError::Kind::Cancelled)
                        throw;
                    // The break is kept, and no more requests go out. Answers for the requests in
                    // flight are still read before it is thrown.
                    unwritten = e;
                }
            }
            // Nothing in flight and nothing left to send: the pipeline is done.
            if (inFlight.empty())
                break;
            // One answer at least, then every answer already whole in the inbox, so that the
            // requests refilling the window go out together.
            do {
                Answer answer = gather(inFlight.front(), device);
                inFlight.pop_front();
                // Once answered() has thrown, later answers are read and dropped.
                if (!handedOver)
                    continue;
                try {
                    answered(std::move(answer));
                } catch (...) {
                    // The answers still on their way are taken, so the link stays in step.
                    if (!stopped)
                        stopped = std::current_exception();
                    handedOver = false;
                }
            } while (!inFlight.empty() && frameWaiting());
        }
    } catch (...) {
        close();
        throw;
    }
    // A broken write is reported ahead of what next() or answered() threw.
    if (unwritten) {
        close();
        throw *unwritten;
    }
    if (stopped)
        std::rethrow_exception(stopped);
}

// Parses without consuming, only to tell whether a whole frame is already buffered.
bool FramedLink::frameWaiting() const {
    frame::FrameView f;
    std::size_t used = 0;
    return frame::decodeView(inbox_.get() + start_, end_ - start_, f, used) ==
           frame::Parse::Complete;
}

void FramedLink::writeReading(const ByteVector& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // writeUntilReadable returns the bytes written before the peer had something to read; fill
        // then takes that in, without counting it toward the pace.
        done +=
            transport_->writeUntilReadable(bytes.data() + done, bytes.size() - done, timeoutMs_);
        if (done < bytes.size())
            fill(timeoutMs_);
    }
}

FramedLink::Answer FramedLink::gather(const InFlight& request, std::uint32_t device) {
    // The pace runs over every answer of the link, counting only the waits for them.
    if (!pace_)
        pace_ = std::make_unique<AnswerPace>(minAnswerRate_, answerRateWindowMs_);
    AnswerPace& pace = *pace_;
    pace.waiting();
    // The destructor calls answered() on every way out of gather(), including throws from
    // readView() or fail().
    struct Waited {
        AnswerPace& pace;
        ~Waited() { pace.answered(); }
    } waited{pace};
    ByteVector whole;
    std::uint32_t total = 0;
    bool chunked = false;
    for (;;) {
        const frame::FrameView f = readView(&pace);
        // Answers must come in request order: each must match the front of inFlight in sequence,
        // command and device.
        if (f.sequence != request.sequence || f.command != request.command || f.device != device)
            fail(DeviceError::Kind::Protocol,
                 QStringLiteral("answer does not belong to the request"));
        if (f.status == frame::Chunk) {
            // A Chunk payload is the 32-bit total size followed by the piece's bytes.
            wire::Reader r(f.payload, f.payloadSize);
            const std::uint32_t announced = r.u32();
            if (chunked && announced != total)
                fail(DeviceError::Kind::Protocol,
                     QStringLiteral("answer size changed between pieces"));
            if (!chunked) {
                // The limit is checked on the first piece, before any memory is reserved.
                if (announced > answerLimit_)
                    fail(DeviceError::Kind::Protocol,
                         QStringLiteral("answer of %1 bytes announced").arg(announced));
                chunked = true;
                total = announced;
                // Example: an announced 5 MiB reserves 1 MiB, and the vector grows as pieces come
                // in.
                whole.reserve(std::min(total, MaxReserve));
            }
            const std::size_t piece = r.remaining();
            // Example: a total of 1000 with 600 already held and a piece of 500 fails. An empty
            // piece fails too, so every piece moves the answer forward.
            if (piece == 0 || whole.size() + piece > total)
                fail(DeviceError::Kind::Protocol,
                     QStringLiteral("answer piece beyond the announced size"));
            const std::uint8_t* end = f.payload + f.payloadSize;
            // The piece is the last piece bytes of the payload, right after the 4-byte size.
            whole.insert(whole.end(), end - piece, end);
            if (progress_)
                progress_(static_cast<qint64>(whole.size()), total);
            if (whole.size() == total)
                return {frame::Ok, std::move(whole)};
            continue;
        }
        // A frame that is not a piece, arriving after pieces, means the answer ended early.
        if (chunked)
            fail(DeviceError::Kind::Protocol,
                 QStringLiteral("answer ended before its announced size"));
        if (f.payloadSize > answerLimit_)
            fail(DeviceError::Kind::Protocol,
                 QStringLiteral("answer of %1 bytes").arg(f.payloadSize));
        // Only these statuses end an answer; Chunk is handled above and any other status fails.
        switch (f.status) {
        case frame::Ok:
        case frame::Refused:
        case frame::NotLoggedIn:
        case frame::BadRequest:
        case frame::UnknownCommand:
            return {f.status, ByteVector(f.payload, f.payload + f.payloadSize)};
        default:
            fail(DeviceError::Kind::Protocol,
                 QStringLiteral("unknown answer status %1").arg(f.status));
        }
    }
}

// Reads one request for the answering side. Malformed input is skipped rather than failed on.
// Gives false when the link ended or broke, and throws Timeout when a frame has begun but is left
// unfinished for stallMs.
bool FramedLink::receive(frame::Frame& request, int stallMs) {
    for (;;) {
        std::size_t used = 0;
        const auto parse = frame::decode(inbox_.get() + start_, end_ - start_, request, used);
        if (parse == frame::Parse::Complete) {
            logBytes("in", inbox_.get() + start_, used);
            start_ += used;
            return true;
        }
        if (parse == frame::Parse::Malformed) {
            // Skip to the next possible frame start: noise or a damaged frame is dropped.
            const std::uint8_t* begin = inbox_.get();
            // Searches from start_ + 1 for the next Magic0; with none found, start_ becomes end_
            // and all buffered bytes are dropped.
            start_ = static_cast<std::size_t>(
                std::find(begin + start_ + 1, begin + end_, frame::Magic0) - begin);
            continue;
        }
        // Between requests the peer may think as long as it likes; inside a frame it may not.
        const bool inFrame = start_ < end_;
        try {
            // With no frame begun, -1 is passed instead of stallMs, so only a frame left half sent
            // counts as a stall.
            fill(inFrame ? stallMs : -1);
        } catch (const DeviceError& e) {
            // A timeout is rethrown with the stall length. Any other failure closes the link and
            // ends receiving with false.
            if (e.kind() == DeviceError::Kind::Timeout)
                fail(DeviceError::Kind::Timeout,
                     QStringLiteral("request not completed within %1 ms").arg(stallMs));
            close();
            return false;
        }
    }
}

void FramedLink::encodeAnswer(ByteVector& out, const frame::Frame& request, std::uint8_t status,
                              const std::uint8_t* payload, std::size_t size) {
    // Refusals and payloads of up to ChunkPiece bytes go out as one frame; only larger Ok answers
    // are split.
    if (status != frame::Ok || size <= ChunkPiece) {
        frame::encodeInto(out, request.command, status, request.device, request.sequence, payload,
                          size);
        return;
    }
    ByteVector piece;
    // Example: a payload of 2.5 × ChunkPiece gives three Chunk frames, each starting with the full
    // size, the last holding half a piece. All carry the request's command, device and sequence,
    // so gather() matches every piece to one request.
    for (std::size_t at = 0; at < size; at += ChunkPiece) {
        const std::size_t n = std::min(ChunkPiece, size - at);
        piece.clear();
        wire::Writer(piece).u32(static_cast<std::uint32_t>(size));
        piece.insert(piece.end(), payload + at, payload + at + n);
        frame::encodeInto(out, request.command, frame::Chunk, request.device, request.sequence,
                          piece.data(), piece.size());
    }
}
