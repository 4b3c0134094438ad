// The control family's payloads (docs/protocol.md, "Control family") as either side may
// receive them, and the password value. Nothing may crash; what decodes must encode to the
// same bytes; every password value must stand for exactly one digit text.
#include "control_codec.h"
#include "device_error.h"

namespace {

ByteVector wordAt(const std::uint8_t* data, std::size_t size, std::size_t at) {
    ByteVector word(4, 0);
    for (std::size_t i = 0; i < 4 && at + i < size; ++i)
        word[i] = data[at + i];
    return word;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteVector bytes(data, data + size);
    try {
        if (control::encodeInt(control::decodeInt(bytes)) != bytes)
            __builtin_trap();
    } catch (const DeviceError&) {
    }
    try {
        if (control::encodeWrite(control::decodeWrite(bytes)) != bytes)
            __builtin_trap();
    } catch (const DeviceError&) {
    }
    try {
        if (control::encodeRemove(control::decodeRemove(bytes)) != bytes)
            __builtin_trap();
    } catch (const DeviceError&) {
    }

    // A value the terminal accepts as a password stands for the digits of its groups.
    const qint32 value = control::decodeInt(wordAt(data, size, 0));
    if (control::isPasswordValue(value)) {
        QString digits;
        for (int i = 0; i < 6 && ((value >> (4 * i)) & 0xF) != 0; ++i)
            digits += QChar(u'0' + ((value >> (4 * i)) & 0xF) - 1);
        if (control::passwordValue(digits) != value)
            __builtin_trap();
    }
    // Any text whose first six characters are digits gives a value the terminal accepts.
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<qint32> fromText = control::passwordValue(text);
    if (fromText && !text.isEmpty() && !control::isPasswordValue(*fromText))
        __builtin_trap();
    return 0;
}
