/*
 * Builds an answer's frames once, with bodies and body checksums final and the request-dependent
 * header fields zero. framesFor then reuses them for each request, stamping command, device and
 * sequence and recomputing only the header's share of each checksum. A payload larger than
 * pieceSize is split into chunk frames, and each chunk body starts with the payload's total size.
 */
#include "kept_answer.h"

#include "frame.h"
#include "wire_codec.h"

#include <algorithm>
#include <cstdint>
#include <zlib.h>

namespace {

void putLe(std::uint8_t* p, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

KeptAnswer::KeptAnswer(const ByteVector& payload, std::size_t pieceSize)
    : payloadSize_(payload.size()) {
    const bool chunked = payload.size() > pieceSize;
    // Example: 2500 bytes with a pieceSize of 1000 make 3 pieces with bodies of 1004, 1004 and 504
    // bytes; exactly 1000 bytes stay one Ok frame.
    const std::size_t pieces = chunked ? (payload.size() + pieceSize - 1) / pieceSize : 1;
    bytes_.reserve(payload.size() +
                   pieces * (frame::HeaderSize + frame::TrailerSize + (chunked ? 4 : 0)));
    for (std::size_t at = 0, k = 0; k < pieces; ++k, at += pieceSize) {
        const std::size_t n = chunked ? std::min(pieceSize, payload.size() - at) : payload.size();
        const std::size_t start = bytes_.size();
        // Header fields the request fills in are zero here; the body is final.
        bytes_.resize(start + frame::HeaderSize);
        bytes_[start] = frame::Magic0;
        bytes_[start + 1] = frame::Magic1;
        putLe(&bytes_[start + 2], static_cast<std::uint32_t>(n + (chunked ? 4 : 0)), 4);
        bytes_[start + 7] = chunked ? frame::Chunk : frame::Ok;
        if (chunked)
            wire::Writer(bytes_).u32(static_cast<std::uint32_t>(payload.size()));
        bytes_.insert(bytes_.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
                      payload.begin() + static_cast<std::ptrdiff_t>(at + n));
        const std::size_t bodySize = bytes_.size() - start - frame::HeaderSize;
        // Offsets are kept rather than pointers, because bytes_ still grows.
        frames_.push_back(
            {start, bodySize, frame::crc32(bytes_.data() + start + frame::HeaderSize, bodySize)});
        bytes_.resize(bytes_.size() + frame::TrailerSize);
    }
}

const ByteVector& KeptAnswer::framesFor(std::uint8_t command, std::uint32_t device,
                                        std::uint16_t sequence) {
    // Every full piece has the same length: its combination operator is made once.
    uLong op = 0;
    std::size_t opSize = SIZE_MAX;
    for (const Frame& f : frames_) {
        std::uint8_t* header = bytes_.data() + f.at;
        header[6] = command;
        putLe(header + 8, device, 4);
        putLe(header + 12, sequence, 2);
        // Only the last piece can differ in length, so at most two operators are generated.
        if (f.bodySize != opSize) {
            op = ::crc32_combine_gen(static_cast<z_off_t>(f.bodySize));
            opSize = f.bodySize;
        }
        const std::uint32_t crc = static_cast<std::uint32_t>(
            ::crc32_combine_op(frame::crc32(header, frame::HeaderSize), f.bodyCrc, op));
        putLe(header + frame::HeaderSize + f.bodySize, crc, 4);
    }
    // The same buffer is returned each time, and the next call overwrites its header fields and
    // checksums.
    return bytes_;
}
