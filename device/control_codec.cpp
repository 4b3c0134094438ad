/*
 * Turns the control family's requests and answers into byte payloads and back, and names its
 * failure codes. Each request is a fixed count of 32-bit numbers, written through wire::Writer and
 * read back through wire::Reader. The information answer is handed to the shared wire codec.
 * passwordValue packs digits into 4-bit groups, and isPasswordValue checks that a number has
 * exactly that shape.
 */
#include "control_codec.h"

#include "wire_codec.h"

#include <array>

namespace control {

QString errorText(qint32 code) {
    switch (code) {
    case ErrNone:
        return QStringLiteral("no error");
    case ErrLoginRefused:
        return QStringLiteral("log-in refused");
    case ErrNotWriteMode:
        return QStringLiteral("not in write mode");
    case ErrNoSuchEnroll:
        return QStringLiteral("no such credential");
    case ErrBadBackup:
        return QStringLiteral("unsupported backup number");
    case ErrBadValue:
        return QStringLiteral("invalid value");
    case ErrWrongMachine:
        return QStringLiteral("wrong machine number");
    case ErrRefused:
        return QStringLiteral("refused");
    case ErrNotLinked:
        return QStringLiteral("no link");
    case ErrConnectFailed:
        return QStringLiteral("terminal not reached");
    case ErrLinkLost:
        return QStringLiteral("link lost");
    case ErrProtocol:
        return QStringLiteral("unexpected answer");
    default:
        return QStringLiteral("unknown error %1").arg(code);
    }
}

namespace {

// The cast keeps the bit pattern of each signed number, so -1 travels as FF FF FF FF and
// decodeInts casts it back to -1.
ByteVector encodeInts(std::initializer_list<qint32> values) {
    ByteVector out;
    wire::Writer w(out);
    for (qint32 v : values)
        w.u32(static_cast<std::uint32_t>(v));
    return out;
}

// Exactly count numbers, or DeviceError(DataFormat).
template <std::size_t count> std::array<qint32, count> decodeInts(const ByteVector& payload) {
    wire::Reader r(payload);
    std::array<qint32, count> values{};
    for (qint32& v : values)
        v = static_cast<qint32>(r.u32());
    // Without expectEnd, a payload with bytes after the count numbers would decode as if it held
    // exactly count numbers.
    r.expectEnd();
    return values;
}

} // namespace

ByteVector encodeInt(qint32 value) {
    return encodeInts({value});
}

qint32 decodeInt(const ByteVector& payload) {
    return decodeInts<1>(payload)[0];
}

ByteVector encodeWrite(const WriteRequest& r) {
    return encodeInts(
        {r.enrollNumber, r.enrollMachineNumber, r.backupNumber, r.privilege, r.value});
}

WriteRequest decodeWrite(const ByteVector& payload) {
    const auto v = decodeInts<5>(payload);
    // Fields come back in the order encodeWrite wrote them: enroll number, machine number, backup
    // number, privilege, value.
    return {v[0], v[1], v[2], v[3], v[4]};
}

ByteVector encodeRemove(const RemoveRequest& r) {
    return encodeInts({r.enrollNumber, r.enrollMachineNumber, r.backupNumber});
}

RemoveRequest decodeRemove(const ByteVector& payload) {
    const auto v = decodeInts<3>(payload);
    return {v[0], v[1], v[2]};
}

ByteVector encodeInfo(const TerminalInfo& info) {
    return wire::encodeTerminalInfo(info);
}

TerminalInfo decodeInfo(const ByteVector& payload) {
    return wire::decodeTerminalInfo(payload);
}

std::optional<qint32> passwordValue(const QString& password) {
    qint32 value = 0;
    // Characters after the sixth are ignored, and an empty password gives 0.
    const int count = std::min<int>(6, static_cast<int>(password.size()));
    for (int i = 0; i < count; ++i) {
        const QChar c = password.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // Example: "12" puts group 2 in bits 0-3 and group 3 in bits 4-7, giving 0x32. Digit 0
        // becomes group 1, so a 0 group can only mean the end.
        value |= (c.unicode() - '0' + 1) << (4 * i);
    }
    return value;
}

bool isPasswordValue(qint32 value) {
    if (value < 0 || value > 0xFFFFFF)
        return false;
    int i = 0;
    // Walks the groups from the lowest until a 0 group or six groups; each group met must lie in
    // 1-10.
    for (; i < 6 && ((value >> (4 * i)) & 0xF) != 0; ++i) {
        if (((value >> (4 * i)) & 0xF) > 10)
            return false;
    }
    // i > 0 rejects 0, the empty password. The shift checks that nothing lies above the first 0
    // group: 0x302 stops at i = 1 with 0x30 left over, so it is false.
    return i > 0 && (value >> (4 * i)) == 0;
}

} // namespace control
