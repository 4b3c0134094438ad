#pragma once
// Pure codecs of the control family ("SelvanoNorvi" terminals): the request and answer payloads
// carried in the shared frame, the failure codes, and the password value. Shared by the client
// (TNorviControl) and the emulator; the bytes are laid down in docs/protocol.md, "Control family".

#include "byte_vector.h"
#include "protocol_codes.h"
#include "terminal_info.h"

#include <QString>
#include <optional>

namespace control {

// English text of a code, for logs and documentation.
QString errorText(qint32 code);

struct WriteRequest {
    qint32 enrollNumber = 0;
    qint32 enrollMachineNumber = 0;
    qint32 backupNumber = 0;
    qint32 privilege = 0;
    qint32 value = 0;
    bool operator==(const WriteRequest& o) const {
        return enrollNumber == o.enrollNumber && enrollMachineNumber == o.enrollMachineNumber &&
               backupNumber == o.backupNumber && privilege == o.privilege && value == o.value;
    }
};

struct RemoveRequest {
    qint32 enrollNumber = 0;
    qint32 enrollMachineNumber = 0;
    qint32 backupNumber = 0;
    bool operator==(const RemoveRequest& o) const {
        return enrollNumber == o.enrollNumber && enrollMachineNumber == o.enrollMachineNumber &&
               backupNumber == o.backupNumber;
    }
};

// Payloads are 32-bit little-endian whole numbers (wire::Writer::u32). Decoders throw
// DeviceError(DataFormat) on a payload of the wrong size.

// One number: the link password, the enable flag, the error code of a refusal answer.
ByteVector encodeInt(qint32 value);
qint32 decodeInt(const ByteVector& payload);

ByteVector encodeWrite(const WriteRequest& request);
WriteRequest decodeWrite(const ByteVector& payload);
ByteVector encodeRemove(const RemoveRequest& request);
RemoveRequest decodeRemove(const ByteVector& payload);

// The answer of CmdInfo: the SDK family's information answer byte for byte
// (wire::encodeTerminalInfo), so both families tell about themselves alike. The decoder throws
// DeviceError(DataFormat) on bytes that are not one.
ByteVector encodeInfo(const TerminalInfo& info);
TerminalInfo decodeInfo(const ByteVector& payload);

// The password as the terminals store it: the first six characters, each a decimal digit d kept
// as the 4-bit group d + 1, the first character in bits 0-3; a 0 group ends the password.
// Empty when one of the first six characters is not a decimal digit.
std::optional<qint32> passwordValue(const QString& password);

// Whether a value is one passwordValue gives for a non-empty password: groups 1-10 up to the
// first 0 group, nothing above it, one to six groups.
bool isPasswordValue(qint32 value);

} // namespace control
