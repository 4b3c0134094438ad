#pragma once
// A long answer the terminal keeps ready (its record log), framed once. Every read sends the
// same frames; only the request's command, device number and sequence number differ, so they
// are patched into each frame's header and its checksum is joined from the header's and the
// unchanged rest's (CRC-32 combination) instead of encoding and summing the answer again.

#include "byte_vector.h"

#include <cstdint>
#include <vector>

class KeptAnswer {
public:
    // Frames payload as the answer status Ok (one frame) or as Chunk pieces of pieceSize, each
    // piece led by the whole payload's size (docs/protocol.md, "Long answers").
    KeptAnswer(const ByteVector& payload, std::size_t pieceSize);

    // The frames for this request; valid until the next call.
    const ByteVector& framesFor(std::uint8_t command, std::uint32_t device, std::uint16_t sequence);

    std::size_t payloadSize() const { return payloadSize_; }

private:
    struct Frame {
        std::size_t at;        // where the frame begins in bytes_
        std::size_t bodySize;  // payload bytes after the header
        std::uint32_t bodyCrc; // CRC-32 of those bytes alone
    };
    ByteVector bytes_;
    std::vector<Frame> frames_;
    std::size_t payloadSize_;
};
