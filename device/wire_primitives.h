#pragma once
// The protocol's primitive values (numbers, byte strings, texts, clock bytes) as both terminal
// families and the frames carry them, without any family's object model. Every read is
// bounds-checked and throws DeviceError(DataFormat) on bytes that are not a value.

#include "byte_vector.h"
#include "device_error.h"

#include <QDateTime>
#include <QString>
#include <cstdint>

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

} // namespace wire
