/*
 * Encodes and decodes the protocol's primitive values: little-endian 32-bit numbers, seven-bit
 * varints, zigzag signed varints, length-prefixed byte strings and UTF-8 texts, plus two forms of
 * date-time: wall-clock seconds and six clock bytes. Writer only appends to the vector it was
 * given. Reader moves a pointer through borrowed bytes, checks each read against the end and
 * throws through fail on any shortfall. The bytes must therefore outlive the Reader, and a caller
 * that wants to reject leftovers calls expectEnd.
 */
#include "wire_primitives.h"

#include <limits>

namespace wire {

namespace {

// 2000-01-01 00:00:00 as seconds since 1970, the epoch of the protocol's times.
constexpr std::int64_t Epoch2000 = 946684800;

} // namespace

// Least significant byte first: 0x01020304 is written as 04 03 02 01.
void Writer::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Seven bits per byte, low group first, with the high bit set on every byte but the last: 300
// becomes 0xAC 0x02.
void Writer::varint(std::uint64_t v) {
    while (v >= 0x80) {
        out_.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(v));
}

// Zigzag mapping keeps small negative numbers short: 0→0, -1→1, 1→2, -2→3. For a negative value, v
// >> 63 is all ones.
void Writer::svarint(std::int64_t v) {
    varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
}

void Writer::bytes(const std::uint8_t* data, std::size_t size) {
    varint(size);
    out_.insert(out_.end(), data, data + size);
}

void Writer::text(const QString& v) {
    const QByteArray utf8 = v.toUtf8();
    bytes(reinterpret_cast<const std::uint8_t*>(utf8.constData()),
          static_cast<std::size_t>(utf8.size()));
}

void Reader::fail(const char* what) {
    throw DeviceError(DeviceError::Kind::DataFormat,
                      QStringLiteral("malformed terminal data: %1").arg(QLatin1String(what)));
}

std::uint8_t Reader::u8() {
    if (p_ == end_)
        fail("unexpected end");
    return *p_++;
}

std::uint32_t Reader::u32() {
    if (remaining() < 4)
        fail("unexpected end");
    std::uint32_t v = 0;
    // Builds the value from the last byte down, which undoes the order Writer::u32 writes.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p_[i];
    p_ += 4;
    return v;
}

std::uint64_t Reader::varint() {
    std::uint64_t v = 0;
    // A varint has at most ten bytes. The tenth holds only bit 63, so any value above 1 there
    // would overflow 64 bits.
    for (int shift = 0; shift < 64; shift += 7) {
        const std::uint8_t b = u8();
        if (shift == 63 && b > 1)
            fail("number too large");
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80))
            return v;
    }
    // Reached only when all ten bytes had the continuation bit set.
    fail("number too long");
}

std::int64_t Reader::svarint() {
    const std::uint64_t v = varint();
    // Undoes the zigzag of Writer::svarint: 3 gives 1 ^ -1 = -2.
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

int Reader::intValue() {
    const std::int64_t v = svarint();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        fail("number out of range");
    return static_cast<int>(v);
}

ByteVector Reader::bytes() {
    const std::uint64_t n = varint();
    // The length is checked before the vector is built, so a huge length in corrupt data never
    // allocates or reads past the end.
    if (n > remaining())
        fail("length beyond the data");
    ByteVector v(p_, p_ + n);
    p_ += n;
    return v;
}

const std::uint8_t* Reader::skip(std::size_t n) {
    if (n > remaining())
        fail("length beyond the data");
    const std::uint8_t* at = p_;
    p_ += n;
    return at;
}

QString Reader::text() {
    const std::uint64_t n = varint();
    if (n > remaining())
        fail("length beyond the data");
    const QString v =
        QString::fromUtf8(reinterpret_cast<const char*>(p_), static_cast<qsizetype>(n));
    p_ += n;
    return v;
}

void Reader::expectEnd() const {
    if (!atEnd())
        fail("trailing bytes");
}

std::int64_t wallSeconds(const QDateTime& time) {
    // Reads the date and time fields as if they were UTC, so the same wall clock gives the same
    // number in any zone: 2000-01-01 00:00:01 gives 1.
    return QDateTime(time.date(), time.time(), Qt::UTC).toSecsSinceEpoch() - Epoch2000;
}

QDateTime fromWallSeconds(std::int64_t seconds) {
    // Rebuilt as local time with the UTC fields, so the wall clock read back equals the one
    // written.
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds + Epoch2000, Qt::UTC);
    return QDateTime(utc.date(), utc.time());
}

ByteVector clockBytes(const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    return {static_cast<std::uint8_t>(d.year() - 2000), static_cast<std::uint8_t>(d.month()),
            static_cast<std::uint8_t>(d.day()),         static_cast<std::uint8_t>(t.hour()),
            static_cast<std::uint8_t>(t.minute()),      static_cast<std::uint8_t>(t.second())};
}

bool clockFromBytes(const ByteVector& b, QDateTime& time) {
    if (b.size() != 6)
        return false;
    // QDate and QTime reject out-of-range fields, so a month of 13 or an hour of 24 fails the
    // check below.
    const QDate d(2000 + b[0], b[1], b[2]);
    const QTime t(b[3], b[4], b[5]);
    if (!d.isValid() || !t.isValid())
        return false;
    time = QDateTime(d, t);
    return true;
}

} // namespace wire
