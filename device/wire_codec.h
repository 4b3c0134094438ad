#pragma once
// Payload codecs of the terminal protocol (docs/protocol.md): pure functions shared by the
// client and the emulator. Decoders throw DeviceError(DataFormat) on bytes that are not a
// well-formed payload and never read outside the given bytes.

#include "byte_vector.h"
#include "device_error.h"
#include "sdk.h"
#include "terminal_info.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

namespace wire {

// Appends the protocol's primitive values to a byte vector.
class Writer {
public:
    explicit Writer(ByteVector& out) : out_(out) {}
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u32(std::uint32_t v);
    void varint(std::uint64_t v);
    void svarint(std::int64_t v);
    void bytes(const std::uint8_t* data, std::size_t size);
    void bytes(const ByteVector& v) { bytes(v.data(), v.size()); }
    void text(const QString& v);

private:
    ByteVector& out_;
};

// Reads the primitive values back; every read is bounds-checked.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    explicit Reader(const ByteVector& v) : Reader(v.data(), v.size()) {}
    std::uint8_t u8();
    std::uint32_t u32();
    std::uint64_t varint();
    std::int64_t svarint();
    // A varint that must fit an int.
    int intValue();
    ByteVector bytes();
    QString text();
    // The next n bytes, in place.
    const std::uint8_t* skip(std::size_t n);
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
    bool atEnd() const { return p_ == end_; }
    // Throws unless every byte was read: trailing bytes mean a malformed payload.
    void expectEnd() const;
    [[noreturn]] static void fail(const char* what);

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

// Date-times travel as whole seconds of wall-clock time since 2000-01-01 00:00:00,
// independent of the time zone of either side.
std::int64_t wallSeconds(const QDateTime& time);
QDateTime fromWallSeconds(std::int64_t seconds);

// Six clock bytes: year - 2000, month, day, hour, minute, second.
ByteVector clockBytes(const QDateTime& time);
// false when the bytes are not a valid date and time.
bool clockFromBytes(const ByteVector& bytes, QDateTime& time);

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

// The highest position a record may have: far beyond any terminal's life, small enough for
// every number type on either side.
constexpr std::uint64_t MaxPosition = std::uint64_t(1) << 53;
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

// The answer of the terminal-information request (device-data code Info, and the control
// family's CmdInfo). The decoder throws DeviceError(DataFormat) on bytes that are not such an
// answer (cut, trailing bytes, longer than MaxInfoAnswer) and leaves unknown every field whose
// value cannot be right.
constexpr std::size_t MaxInfoAnswer = 4096;
ByteVector encodeTerminalInfo(const TerminalInfo& info);
TerminalInfo decodeTerminalInfo(const ByteVector& payload);

} // namespace wire
