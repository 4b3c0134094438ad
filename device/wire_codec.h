#pragma once
// Payload codecs of the SDK family's requests and answers (docs/protocol.md): pure functions
// shared by the client and the emulator. Decoders throw DeviceError(DataFormat) on bytes that are
// not a well-formed payload and never read outside the given bytes.

#include "info_codec.h"
#include "sdk_objects.h"
#include "wire_primitives.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

namespace wire {

// Requests of GetDeviceData / SetDeviceData: code and both vectors.
struct DeviceRequest {
    std::uint8_t code = 0;
    ByteVector extraProperty;
    ByteVector extraData;
};
ByteVector encodeDeviceRequest(int code, const ByteVector& extraProperty,
                               const ByteVector& extraData);
DeviceRequest decodeDeviceRequest(const ByteVector& payload);

// Requests of GetUserData / SetUserData: code, both vectors and the user.
struct UserRequest {
    std::uint8_t code = 0;
    ByteVector extraProperty;
    ByteVector extraData;
    IUserExt user;
};
ByteVector encodeUserRequest(int code, const ByteVector& extraProperty, const ByteVector& extraData,
                             const IUserExt& user);
UserRequest decodeUserRequest(const ByteVector& payload);

// One user with every attribute and enroll.
void writeUser(Writer& w, const IUserExt& user);
IUserExt readUser(Reader& r);
ByteVector encodeUser(const IUserExt& user);
IUserExt decodeUser(const ByteVector& payload);

// A user list (answer of device-data code 14).
ByteVector encodeUsers(const std::vector<IUserExt>& users);
std::vector<UserPtr> decodeUsers(const ByteVector& payload);

// One attendance record as the terminal keeps it.
struct WireRecord {
    std::int64_t seconds = 0; // wallSeconds of the record time
    QString enrollNumber;
    int terminalNumber = 1;
    int stateCode = 0;
    // Where it stands in the terminal's log: numbers that only grow, kept across clears.
    std::uint64_t position = 0;
};
// Records sorted by time (sorted here first when they are not), delta-encoded.
ByteVector encodeRecords(const std::vector<WireRecord>& records);
std::vector<IRecordExt> decodeRecords(const ByteVector& payload);

// A position as extraData of the position selector carries it: 8 bytes, little-endian.
ByteVector positionBytes(std::uint64_t position);
// false for another length or a position above MaxPosition.
bool positionFromBytes(const ByteVector& bytes, std::uint64_t& position);
// Records in the order of their positions (increasing), each with its position, after the
// number the terminal's next record will get: the answer of a read by position.
ByteVector encodePositionedRecords(const WireRecord* records, std::size_t count,
                                   std::uint64_t nextPosition);

// One record of an answer, read in place: a log of a million records is walked without an
// object, a string or a date per record. The text of an enroll number points into the answer.
struct RecordView {
    // wallSeconds of the record time; never decreasing in an answer by dates, in any order in
    // one by position
    std::int64_t seconds = 0;
    std::uint64_t position = 0; // in an answer by position; 0 otherwise
    int terminalNumber = 1;
    int stateCode = 0;
    bool numericEnroll = true;
    std::uint64_t enrollValue = 0;            // the number when numericEnroll
    const std::uint8_t* enrollText = nullptr; // otherwise its UTF-8 bytes
    std::size_t enrollTextSize = 0;

    QString enrollNumber() const;
    // Same punch: same time, terminal, state and enroll number.
    bool samePunch(const RecordView& other) const;
};

// Walks a record answer with the checks of decodeRecords; the answer must outlive the reader.
class RecordReader {
public:
    // ByTime: the answer of a read by dates or of the whole log; Positioned: of a read by
    // position (encodePositionedRecords).
    enum class Layout { ByTime, Positioned };
    // Reads the count; throws DeviceError(DataFormat) when it cannot be right.
    explicit RecordReader(const ByteVector& payload, Layout layout = Layout::ByTime);
    std::uint64_t count() const { return count_; }
    // Positioned: the position the terminal's next record will get.
    std::uint64_t nextPosition() const { return nextPosition_; }
    // The next record; false after the last one, once every byte of the answer was read.
    bool next(RecordView& record);

private:
    Reader r_;
    Layout layout_;
    std::uint64_t count_ = 0;
    std::uint64_t read_ = 0;
    std::int64_t seconds_ = 0;
    int terminal_ = 1;
    std::uint64_t nextPosition_ = 0;
    std::uint64_t position_ = 0;
};

// 32-bit little-endian whole number as ValueToBytes makes it; false for another length.
bool valueFromBytes(const ByteVector& bytes, std::int32_t& value);

} // namespace wire
