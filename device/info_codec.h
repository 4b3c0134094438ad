#pragma once
// The terminal-information answer, the same for both families (docs/protocol.md).

#include "byte_vector.h"
#include "terminal_info.h"

#include <cstdint>

namespace wire {

// The highest position a record may have: far beyond any terminal's life, small enough for
// every number type on either side. A last position beyond it in the information answer is
// left unknown.
constexpr std::uint64_t MaxPosition = std::uint64_t(1) << 53;

// The answer of the terminal-information request (device-data code Info, and the control
// family's CmdInfo). The decoder throws DeviceError(DataFormat) on bytes that are not such an
// answer (cut, trailing bytes, longer than MaxInfoAnswer) and leaves unknown every field whose
// value cannot be right.
constexpr std::size_t MaxInfoAnswer = 4096;
ByteVector encodeTerminalInfo(const TerminalInfo& info);
TerminalInfo decodeTerminalInfo(const ByteVector& payload);

} // namespace wire
