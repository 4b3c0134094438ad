/*
 * Encodes and decodes the binary payloads exchanged with a terminal: requests, users, attendance
 * records, terminal information and small fixed-width values. Writer appends little-endian
 * integers, seven-bit varints, zig-zag signed varints and length-prefixed bytes and text to a
 * caller's ByteVector, and Reader walks a payload with bounds checks, turning short, oversized or
 * trailing input into a DataFormat DeviceError. Records are delta-coded against the previous
 * record's time and terminal, either sorted by time or, in the positioned layout, in position
 * order with signed steps and skip counts; RecordReader decodes them one by one into views
 * pointing into the payload. Decoders bound every count by the bytes left before reserving memory.
 */
#include "wire_codec.h"

#include <algorithm>
#include <limits>

namespace wire {

namespace {

// 2000-01-01 00:00:00 as seconds since 1970, the epoch of the protocol's times.
constexpr std::int64_t Epoch2000 = 946684800;
// Julian day number of the epoch day, so the day d days later is JulianDay2000 + d.
constexpr qint64 JulianDay2000 = 2451545;
// Wall-clock seconds stay within years 1 to 9999; a wider value cannot be a real time.
constexpr std::int64_t MaxWallSeconds = 400LL * 366 * 86400 * 25;

// Bits of the flags byte in a user; readUser refuses any other bit.
enum UserFlags : std::uint8_t {
    FlagEnabled = 0x01,
    FlagValidPeriodOn = 0x02,
    FlagValidFrom = 0x04,
    FlagValidTo = 0x08,
};

// A decimal number without leading zeros and of at most 18 digits travels as a number;
// false for anything else (which travels as text).
bool canonicalNumber(const QString& text, std::uint64_t& value) {
    const qsizetype n = text.size();
    // Eighteen digits keep the value below 10^18, so value * 10 cannot overflow and value << 1 in
    // writeRecordBody still fits; leading zeros are refused because "007" would come back as "7".
    // "12345" gives 12345, "0" gives 0, "012" and "" give false.
    if (n == 0 || n > 18 || (n > 1 && text[0] == QLatin1Char('0')))
        return false;
    value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < '0' || u > '9')
            return false;
        value = value * 10 + (u - '0');
    }
    return true;
}

} // namespace

// Low byte first: 0x01020304 becomes 04 03 02 01.
void Writer::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Seven bits per byte, low group first, the top bit set on every byte but the last: 300 becomes AC
// 02. Values below 128 take one byte, a full 64-bit value ten.
void Writer::varint(std::uint64_t v) {
    while (v >= 0x80) {
        out_.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(v));
}

void Writer::svarint(std::int64_t v) {
    // Zig-zag keeps small magnitudes short: 0, -1, 1, -2 become 0, 1, 2, 3; the shift by 63 gives
    // all ones for a negative value.
    varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
}

// Length as a varint, then the raw bytes: the form Reader::bytes and Reader::text read back.
void Writer::bytes(const std::uint8_t* data, std::size_t size) {
    varint(size);
    out_.insert(out_.end(), data, data + size);
}

void Writer::text(const QString& v) {
    const QByteArray utf8 = v.toUtf8();
    bytes(reinterpret_cast<const std::uint8_t*>(utf8.constData()),
          static_cast<std::size_t>(utf8.size()));
}

// Every decoding error goes through here as DataFormat, so callers need one catch for bad data.
void Reader::fail(const char* what) {
    throw DeviceError(DeviceError::Kind::DataFormat,
                      QStringLiteral("malformed terminal data: %1").arg(QLatin1String(what)));
}

std::uint8_t Reader::u8() {
    if (p_ == end_)
        fail("unexpected end");
    return *p_++;
}

// Folds from the highest byte down, mirroring Writer::u32.
std::uint32_t Reader::u32() {
    if (remaining() < 4)
        fail("unexpected end");
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p_[i];
    p_ += 4;
    return v;
}

// Each byte is taken through u8, so running out of data fails as an unexpected end; ten bytes that
// all carry the continuation bit fail as too long.
std::uint64_t Reader::varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        const std::uint8_t b = u8();
        // The tenth byte sits at shift 63 and may carry only one bit; more would overflow 64 bits.
        if (shift == 63 && b > 1)
            fail("number too large");
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80))
            return v;
    }
    fail("number too long");
}

std::int64_t Reader::svarint() {
    const std::uint64_t v = varint();
    // Undoes zig-zag: 3 gives 1 ^ -1 = -2, and 4 gives 2.
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

int Reader::intValue() {
    const std::int64_t v = svarint();
    // Values outside int are refused rather than truncated.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        fail("number out of range");
    return static_cast<int>(v);
}

ByteVector Reader::bytes() {
    const std::uint64_t n = varint();
    // The length is checked against the bytes left before copying, so a huge length fails instead
    // of allocating.
    if (n > remaining())
        fail("length beyond the data");
    ByteVector v(p_, p_ + n);
    p_ += n;
    return v;
}

// Returns a pointer into the payload rather than a copy; it stays valid only while the payload
// does.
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
    // Invalid UTF-8 is not refused: fromUtf8 replaces bad sequences.
    const QString v =
        QString::fromUtf8(reinterpret_cast<const char*>(p_), static_cast<qsizetype>(n));
    p_ += n;
    return v;
}

// Called last by decoders, so a complete value followed by extra bytes is refused.
void Reader::expectEnd() const {
    if (!atEnd())
        fail("trailing bytes");
}

std::int64_t wallSeconds(const QDateTime& time) {
    // Takes the date and clock fields as they stand and treats them as UTC, so the result counts
    // wall-clock seconds from the epoch regardless of zone: one day and eight hours after it gives
    // 115200.
    return QDateTime(time.date(), time.time(), Qt::UTC).toSecsSinceEpoch() - Epoch2000;
}

QDateTime fromWallSeconds(std::int64_t seconds) {
    // The inverse: the fields are built in UTC and copied into a local date-time with the same
    // date and clock reading.
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds + Epoch2000, Qt::UTC);
    return QDateTime(utc.date(), utc.time());
}

ByteVector clockBytes(const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    // Six bytes: year minus 2000, month, day, hour, minute, second; a time of day 14:07:09 gives
    // 14, 7, 9 in the last three.
    return {static_cast<std::uint8_t>(d.year() - 2000), static_cast<std::uint8_t>(d.month()),
            static_cast<std::uint8_t>(d.day()),         static_cast<std::uint8_t>(t.hour()),
            static_cast<std::uint8_t>(t.minute()),      static_cast<std::uint8_t>(t.second())};
}

bool clockFromBytes(const ByteVector& b, QDateTime& time) {
    // Any length other than six, or a field set Qt calls invalid such as month 13, returns false
    // and leaves time untouched.
    if (b.size() != 6)
        return false;
    const QDate d(2000 + b[0], b[1], b[2]);
    const QTime t(b[3], b[4], b[5]);
    if (!d.isValid() || !t.isValid())
        return false;
    time = QDateTime(d, t);
    return true;
}

ByteVector encodeDeviceRequest(int code, const ByteVector& extraProperty,
                               const ByteVector& extraData) {
    ByteVector out;
    Writer w(out);
    // One code byte (the low byte of code), then two length-prefixed byte strings.
    w.u8(static_cast<std::uint8_t>(code));
    w.bytes(extraProperty);
    w.bytes(extraData);
    return out;
}

DeviceRequest decodeDeviceRequest(const ByteVector& payload) {
    Reader r(payload);
    DeviceRequest q;
    q.code = r.u8();
    q.extraProperty = r.bytes();
    q.extraData = r.bytes();
    r.expectEnd();
    return q;
}

ByteVector encodeUserRequest(int code, const ByteVector& extraProperty, const ByteVector& extraData,
                             const IUserExt& user) {
    // A user request is a device request with the user appended, so decodeUserRequest reads the
    // same three fields first.
    ByteVector out = encodeDeviceRequest(code, extraProperty, extraData);
    Writer w(out);
    writeUser(w, user);
    return out;
}

UserRequest decodeUserRequest(const ByteVector& payload) {
    Reader r(payload);
    UserRequest q;
    q.code = r.u8();
    q.extraProperty = r.bytes();
    q.extraData = r.bytes();
    q.user = readUser(r);
    r.expectEnd();
    return q;
}

void writeUser(Writer& w, const IUserExt& u) {
    // readUser reads the fields in exactly this order. The flags byte records which optional times
    // follow, so an invalid ValidFrom or ValidTo is left out rather than written as a placeholder.
    w.text(u.EnrollNumber);
    w.svarint(u.Privilege);
    w.text(u.UserName);
    w.text(u.ExtraInfo);
    std::uint8_t flags = 0;
    if (u.Enabled)
        flags |= FlagEnabled;
    if (u.ValidPeriodOn)
        flags |= FlagValidPeriodOn;
    if (u.ValidFrom.isValid())
        flags |= FlagValidFrom;
    if (u.ValidTo.isValid())
        flags |= FlagValidTo;
    w.u8(flags);
    for (int v : {u.AttendanceType, u.DepartmentId, u.GroupId, u.PassZone, u.LockControl})
        w.svarint(v);
    if (u.ValidFrom.isValid())
        w.svarint(wallSeconds(u.ValidFrom));
    if (u.ValidTo.isValid())
        w.svarint(wallSeconds(u.ValidTo));
    w.varint(u.Enrolls.size());
    for (const IEnrollExt& e : u.Enrolls) {
        w.text(e.EnrollNumber);
        w.svarint(e.EnrollKinds);
        w.bytes(e.FingerprintData);
        w.text(e.Password);
        w.text(e.CardNumber);
    }
}

IUserExt readUser(Reader& r) {
    IUserExt u;
    u.EnrollNumber = r.text();
    u.Privilege = r.intValue();
    u.UserName = r.text();
    u.ExtraInfo = r.text();
    const std::uint8_t flags = r.u8();
    // Unknown bits are refused so data of another layout fails early instead of being misread.
    if (flags & ~(FlagEnabled | FlagValidPeriodOn | FlagValidFrom | FlagValidTo))
        Reader::fail("unknown user flags");
    u.Enabled = flags & FlagEnabled;
    u.ValidPeriodOn = flags & FlagValidPeriodOn;
    for (int* v : {&u.AttendanceType, &u.DepartmentId, &u.GroupId, &u.PassZone, &u.LockControl})
        *v = r.intValue();
    const auto readTime = [&r]() {
        const std::int64_t s = r.svarint();
        // The range check keeps fromWallSeconds within real dates and its Epoch2000 addition from
        // overflowing.
        if (s < -MaxWallSeconds || s > MaxWallSeconds)
            Reader::fail("date out of range");
        return fromWallSeconds(s);
    };
    if (flags & FlagValidFrom)
        u.ValidFrom = readTime();
    if (flags & FlagValidTo)
        u.ValidTo = readTime();
    // Zero enrolls is refused as well, so every decoded user has at least one.
    const std::uint64_t count = r.varint();
    // Every enroll takes at least five bytes; a larger count cannot be honest.
    if (count == 0 || count > r.remaining() / 5)
        Reader::fail("bad enroll count");
    u.Enrolls.clear();
    // Bounded by the check above: with 100 bytes left at most 20 enrolls are reserved.
    u.Enrolls.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        IEnrollExt e;
        e.EnrollNumber = r.text();
        e.EnrollKinds = r.intValue();
        e.FingerprintData = r.bytes();
        e.Password = r.text();
        e.CardNumber = r.text();
        u.Enrolls.push_back(std::move(e));
    }
    return u;
}

ByteVector encodeUser(const IUserExt& user) {
    ByteVector out;
    Writer w(out);
    writeUser(w, user);
    return out;
}

IUserExt decodeUser(const ByteVector& payload) {
    Reader r(payload);
    IUserExt u = readUser(r);
    r.expectEnd();
    return u;
}

ByteVector encodeUsers(const std::vector<IUserExt>& users) {
    ByteVector out;
    Writer w(out);
    w.varint(users.size());
    for (const IUserExt& u : users)
        writeUser(w, u);
    return out;
}

std::vector<UserPtr> decodeUsers(const ByteVector& payload) {
    Reader r(payload);
    const std::uint64_t count = r.varint();
    // A user takes at least fifteen bytes.
    if (count > r.remaining() / 15)
        Reader::fail("bad user count");
    // Bounded by the count check: with 150 bytes after the count at most 10 users are reserved.
    std::vector<UserPtr> users;
    users.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i)
        users.push_back(std::make_shared<IUserExt>(readUser(r)));
    r.expectEnd();
    return users;
}

namespace {

// Builds local date-times from wall-clock seconds. Building each one through the time zone
// costs microseconds; the offset from UTC is looked up once per hour of wall-clock time (zones
// change their offset on the hour) and the time built with it, which is the same instant.
class LocalTimeMaker {
public:
    // Floors seconds to the hour toward minus infinity (-1 gives hour -1) and asks the zone for an
    // offset only when the hour changes, so records in the same hour reuse offset_; date and time
    // of day are then built directly from the Julian day and the seconds into the day.
    QDateTime operator()(std::int64_t seconds) {
        const std::int64_t hour = seconds >= 0 ? seconds / 3600 : (seconds - 3599) / 3600;
        if (hour != hour_) {
            hour_ = hour;
            // The offset is that of local time at the start of this wall-clock hour.
            offset_ = fromWallSeconds(hour * 3600).offsetFromUtc();
        }
        const std::int64_t day = hour >= 0 ? hour / 24 : (hour - 23) / 24;
        // Always 0 to 86399 thanks to the floored day: seconds -1 gives day -1 and second 86399,
        // 23:59:59 the day before the epoch.
        const std::int64_t second = seconds - day * 86400;
        return QDateTime(QDate::fromJulianDay(JulianDay2000 + day),
                         QTime::fromMSecsSinceStartOfDay(static_cast<int>(second * 1000)),
                         Qt::OffsetFromUTC, offset_);
    }

private:
    // The smallest value, so the first call always looks up an offset.
    std::int64_t hour_ = std::numeric_limits<std::int64_t>::min();
    int offset_ = 0;
};

// Record head: time delta, state code (7 = written apart) and "same terminal as before".
constexpr int StateEscape = 7;

// The record after its head: state and terminal where the head says so, the enroll number.
void writeRecordBody(Writer& w, const WireRecord& rec, bool stateInline, bool sameTerminal) {
    // The state goes here only when the head holds the escape, and the terminal only when it
    // differs from the previous record's.
    if (!stateInline)
        w.svarint(rec.stateCode);
    if (!sameTerminal)
        w.svarint(rec.terminalNumber);
    std::uint64_t number = 0;
    // A canonical number goes as value << 1 (low bit 0), anything else as (UTF-8 length << 1) | 1
    // and the raw bytes: "42" gives the single byte 84, "A7" gives 5, 'A', '7'.
    if (canonicalNumber(rec.enrollNumber, number)) {
        w.varint(number << 1);
    } else {
        const QByteArray utf8 = rec.enrollNumber.toUtf8();
        w.varint((static_cast<std::uint64_t>(utf8.size()) << 1) | 1);
        for (char c : utf8)
            w.u8(static_cast<std::uint8_t>(c));
    }
}

// The low bits of a head: state (or the escape) and "same terminal".
std::uint64_t headBits(const WireRecord& rec, int previousTerminal, bool& stateInline,
                       bool& sameTerminal) {
    // States 0 to 6 fit the head's three state bits; 7, negatives and larger values take the
    // escape. State 1 on the same terminal gives (1 << 1) | 1 = 3.
    stateInline = rec.stateCode >= 0 && rec.stateCode < StateEscape;
    sameTerminal = rec.terminalNumber == previousTerminal;
    return (static_cast<std::uint64_t>(stateInline ? rec.stateCode : StateEscape) << 1) |
           (sameTerminal ? 1u : 0u);
}

void writeRecord(Writer& w, const WireRecord& rec, std::int64_t previousSeconds,
                 int previousTerminal) {
    // Records come sorted by time, so the step is not negative and goes unsigned; 90 s later with
    // state 1 on the same terminal the head is (90 << 4) | 3 = 1443, two varint bytes.
    const std::uint64_t delta = static_cast<std::uint64_t>(rec.seconds - previousSeconds);
    bool stateInline = false;
    bool sameTerminal = false;
    const std::uint64_t bits = headBits(rec, previousTerminal, stateInline, sameTerminal);
    w.varint((delta << 4) | bits);
    writeRecordBody(w, rec, stateInline, sameTerminal);
}

// In an answer by position the time may go back (a record made after the clock was put back),
// so the step is signed (zig-zag); bit 4 says that positions were skipped before the record.
void writePositionedRecord(Writer& w, const WireRecord& rec, std::int64_t previousSeconds,
                           int previousTerminal, std::uint64_t skipped) {
    const std::int64_t delta = rec.seconds - previousSeconds;
    // A step of 10 s back zig-zags to 19; with positions skipped, state 0 and a new terminal the
    // head is (19 << 5) | 0x10 = 624, and the skip count follows as its own varint.
    const std::uint64_t zigzag =
        (static_cast<std::uint64_t>(delta) << 1) ^ static_cast<std::uint64_t>(delta >> 63);
    bool stateInline = false;
    bool sameTerminal = false;
    const std::uint64_t bits = headBits(rec, previousTerminal, stateInline, sameTerminal);
    w.varint((zigzag << 5) | (skipped > 0 ? 0x10u : 0u) | bits);
    if (skipped > 0)
        w.varint(skipped);
    writeRecordBody(w, rec, stateInline, sameTerminal);
}

} // namespace

// Sorts only when needed, keeping equal times in their given order, so the unsigned steps in
// writeRecord never go negative. Layout: count, then the first time as a signed varint, then each
// record coded against the one before; the first record's step is 0.
ByteVector encodeRecords(const std::vector<WireRecord>& records) {
    const auto byTime = [](const WireRecord& a, const WireRecord& b) {
        return a.seconds < b.seconds;
    };
    std::vector<WireRecord> sortedCopy;
    const std::vector<WireRecord>* sorted = &records;
    if (!std::is_sorted(records.begin(), records.end(), byTime)) {
        sortedCopy = records;
        std::stable_sort(sortedCopy.begin(), sortedCopy.end(), byTime);
        sorted = &sortedCopy;
    }
    ByteVector out;
    // Only a size hint: count, first time and about five bytes per record.
    out.reserve(16 + sorted->size() * 5);
    Writer w(out);
    w.varint(sorted->size());
    if (sorted->empty())
        return out;
    std::int64_t previous = sorted->front().seconds;
    // Starting at terminal 1 lets records from terminal 1 omit the terminal field from the first
    // record on.
    int previousTerminal = 1;
    w.svarint(previous);
    for (const WireRecord& rec : *sorted) {
        writeRecord(w, rec, previous, previousTerminal);
        previous = rec.seconds;
        previousTerminal = rec.terminalNumber;
    }
    return out;
}

QString RecordView::enrollNumber() const {
    // Numeric enroll numbers print in decimal, giving back the canonical text they came from.
    if (numericEnroll)
        return QString::number(enrollValue);
    return QString::fromUtf8(reinterpret_cast<const char*>(enrollText),
                             static_cast<qsizetype>(enrollTextSize));
}

bool RecordView::samePunch(const RecordView& other) const {
    // A numeric and a text enroll never match, even when they read alike; texts compare byte for
    // byte.
    if (seconds != other.seconds || terminalNumber != other.terminalNumber ||
        stateCode != other.stateCode || numericEnroll != other.numericEnroll)
        return false;
    if (numericEnroll)
        return enrollValue == other.enrollValue;
    return enrollTextSize == other.enrollTextSize &&
           std::equal(enrollText, enrollText + enrollTextSize, other.enrollText);
}

// Positioned header: next position, count, first position, first time; the plain header has only
// count and first time. An empty answer must end right after the count.
RecordReader::RecordReader(const ByteVector& payload, Layout layout)
    : r_(payload), layout_(layout) {
    if (layout_ == Layout::Positioned) {
        nextPosition_ = r_.varint();
        if (nextPosition_ > MaxPosition + 1)
            Reader::fail("position out of range");
    }
    count_ = r_.varint();
    if (count_ == 0) {
        r_.expectEnd();
        return;
    }
    if (layout_ == Layout::Positioned) {
        position_ = r_.varint();
        // The first position must be non-zero and below the next position the terminal will give
        // out.
        if (position_ == 0 || position_ >= nextPosition_)
            Reader::fail("position out of range");
    }
    seconds_ = r_.svarint();
    // Every record takes at least two bytes (head and enroll number).
    if (count_ > r_.remaining() / 2)
        Reader::fail("bad record count");
}

// Decodes one record per call into rec and returns false after the last, then checks that no bytes
// trail; rec's enrollText points into the payload.
bool RecordReader::next(RecordView& rec) {
    if (read_ == count_) {
        r_.expectEnd();
        return false;
    }
    const bool first = read_ == 0;
    ++read_;
    const std::uint64_t head = r_.varint();
    if (layout_ == Layout::Positioned) {
        const std::uint64_t zigzag = head >> 5;
        const std::int64_t delta =
            static_cast<std::int64_t>(zigzag >> 1) ^ -static_cast<std::int64_t>(zigzag & 1);
        // The step is bounded here and the resulting time below.
        if (delta > 2 * MaxWallSeconds || delta < -2 * MaxWallSeconds)
            Reader::fail("time step out of range");
        seconds_ += delta;
        // Only later records may skip; the first sits at the header's position. At position 10 a
        // skip of 2 puts the record at 13.
        if (!first) {
            const std::uint64_t skipped = (head & 0x10) ? r_.varint() : 0;
            if (skipped > MaxPosition)
                Reader::fail("position out of range");
            position_ += 1 + skipped;
        } else if (head & 0x10) {
            Reader::fail("skip before the first record");
        }
        // Positions grow and stay below the next one the terminal gives out.
        if (position_ >= nextPosition_)
            Reader::fail("position out of range");
        rec.position = position_;
    } else {
        // Plain layout: unsigned step above the 4 low head bits.
        const std::uint64_t delta = head >> 4;
        if (delta > static_cast<std::uint64_t>(2 * MaxWallSeconds))
            Reader::fail("time step out of range");
        seconds_ += static_cast<std::int64_t>(delta);
        rec.position = 0;
    }
    if (seconds_ < -MaxWallSeconds || seconds_ > MaxWallSeconds)
        Reader::fail("date out of range");
    rec.seconds = seconds_;
    // Bits 1 to 3 hold the state, 7 meaning it follows in the body; bit 0 set means the previous
    // record's terminal.
    const int stateField = static_cast<int>((head >> 1) & 7);
    rec.stateCode = stateField == StateEscape ? r_.intValue() : stateField;
    if (!(head & 1))
        terminal_ = r_.intValue();
    rec.terminalNumber = terminal_;
    const std::uint64_t tag = r_.varint();
    // Low tag bit clear means a number in the remaining bits, set means a text of that many bytes.
    rec.numericEnroll = !(tag & 1);
    if (rec.numericEnroll) {
        rec.enrollValue = tag >> 1;
        rec.enrollText = nullptr;
        rec.enrollTextSize = 0;
    } else {
        const std::uint64_t n = tag >> 1;
        if (n > r_.remaining())
            Reader::fail("length beyond the data");
        rec.enrollValue = 0;
        rec.enrollText = r_.skip(static_cast<std::size_t>(n));
        rec.enrollTextSize = static_cast<std::size_t>(n);
    }
    return true;
}

// Plain layout only; one LocalTimeMaker for all records shares its hourly offset lookup.
std::vector<IRecordExt> decodeRecords(const ByteVector& payload) {
    RecordReader reader(payload);
    std::vector<IRecordExt> records;
    records.reserve(reader.count());
    LocalTimeMaker localTime;
    RecordView view;
    while (reader.next(view)) {
        IRecordExt rec;
        rec.StateCode = view.stateCode;
        rec.TerminalNumber = view.terminalNumber;
        rec.EnrollNumber = view.enrollNumber();
        rec.RecordTime = localTime(view.seconds);
        records.push_back(std::move(rec));
    }
    return records;
}

ByteVector positionBytes(std::uint64_t position) {
    // Eight bytes, low byte first; positionFromBytes refuses values above MaxPosition.
    ByteVector out(8);
    for (int i = 0; i < 8; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(position >> (8 * i));
    return out;
}

bool positionFromBytes(const ByteVector& bytes, std::uint64_t& position) {
    if (bytes.size() != 8)
        return false;
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | bytes[static_cast<std::size_t>(i)];
    if (v > MaxPosition)
        return false;
    position = v;
    return true;
}

// Records must come with growing positions: the skip is the gap minus one, so positions 5 then 8
// give 2 and consecutive positions give 0. The header matches what RecordReader reads for the
// positioned layout.
ByteVector encodePositionedRecords(const WireRecord* records, std::size_t count,
                                   std::uint64_t nextPosition) {
    ByteVector out;
    out.reserve(24 + count * 5);
    Writer w(out);
    w.varint(nextPosition);
    w.varint(count);
    if (count == 0)
        return out;
    std::int64_t previous = records[0].seconds;
    int previousTerminal = 1;
    std::uint64_t position = records[0].position;
    w.varint(position);
    w.svarint(previous);
    for (std::size_t i = 0; i < count; ++i) {
        const WireRecord& rec = records[i];
        const std::uint64_t skipped = i == 0 ? 0 : rec.position - position - 1;
        writePositionedRecord(w, rec, previous, previousTerminal, skipped);
        previous = rec.seconds;
        previousTerminal = rec.terminalNumber;
        position = rec.position;
    }
    return out;
}

namespace {

// What no terminal holds: a count or capacity beyond it is not believed.
constexpr std::int64_t MaxContentCount = 1'000'000'000;
// Longest text field believed, counted in UTF-8 bytes.
constexpr int MaxInfoText = 64;
// Written for an absent count, capacity or position; below every accepted least, it reads back as
// absent.
const std::int64_t Unknown = -1;

// Only ASCII letters, digits and . _ / - count as serial characters.
bool serialCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '.' ||
           u == '_' || u == '/' || u == '-';
}

void writeText(Writer& w, const std::optional<QString>& text) {
    // An absent text goes out empty, which readInfoText reads back as absent.
    w.text(text.value_or(QString()));
}

// A text field as it may be believed: not empty, at most MaxInfoText bytes, no control
// character (and for a serial only the characters serials are made of).
std::optional<QString> readInfoText(Reader& r, bool serial) {
    const ByteVector bytes = r.bytes();
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(MaxInfoText))
        return std::nullopt;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<qsizetype>(bytes.size()));
    for (const QChar c : text) {
        const bool bad = serial ? !serialCharacter(c)
                                : c.category() == QChar::Other_Control ||
                                      c.category() == QChar::Other_Format ||
                                      c == QChar::ReplacementCharacter;
        if (bad)
            return std::nullopt;
    }
    return text;
}

// least is 0 for counts and 1 for capacities, so a capacity of 0 or the Unknown marker reads as
// absent.
std::optional<qint64> readCount(Reader& r, std::int64_t least) {
    const std::int64_t v = r.svarint();
    if (v < least || v > MaxContentCount)
        return std::nullopt;
    return v;
}

} // namespace

ByteVector encodeTerminalInfo(const TerminalInfo& info) {
    ByteVector out;
    Writer w(out);
    // Field order: serial, model, firmware, six clock bytes or none, count and capacity for each
    // of five kinds, last position.
    writeText(w, info.serial);
    writeText(w, info.model);
    writeText(w, info.firmware);
    w.bytes(info.clock ? clockBytes(*info.clock) : ByteVector());
    for (const TerminalInfo::Usage* u :
         {&info.users, &info.fingerprints, &info.cards, &info.passwords, &info.records}) {
        w.svarint(u->count.value_or(Unknown));
        w.svarint(u->capacity.value_or(Unknown));
    }
    w.svarint(info.lastPosition.value_or(Unknown));
    return out;
}

TerminalInfo decodeTerminalInfo(const ByteVector& payload) {
    // Bad text, clock or count fields turn absent instead of failing the answer; only broken
    // structure (too long, short data, trailing bytes) throws.
    if (payload.size() > MaxInfoAnswer)
        Reader::fail("information answer too long");
    Reader r(payload);
    TerminalInfo info;
    info.serial = readInfoText(r, true);
    info.model = readInfoText(r, false);
    info.firmware = readInfoText(r, false);
    QDateTime clock;
    if (clockFromBytes(r.bytes(), clock))
        info.clock = clock;
    for (TerminalInfo::Usage* u :
         {&info.users, &info.fingerprints, &info.cards, &info.passwords, &info.records}) {
        u->count = readCount(r, 0);
        u->capacity = readCount(r, 1);
        // A terminal cannot hold more than it can hold: the capacity is the wrong one.
        if (u->count && u->capacity && *u->count > *u->capacity)
            u->capacity.reset();
    }
    const std::int64_t last = r.svarint();
    // Negative values, the Unknown marker among them, and values above MaxPosition leave
    // lastPosition absent.
    if (last >= 0 && static_cast<std::uint64_t>(last) <= MaxPosition)
        info.lastPosition = last;
    r.expectEnd();
    return info;
}

bool valueFromBytes(const ByteVector& bytes, std::int32_t& value) {
    // Four bytes, low first, read as signed: FF FF FF FF gives -1; any other length returns false.
    if (bytes.size() != 4)
        return false;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | bytes[static_cast<std::size_t>(i)];
    value = static_cast<std::int32_t>(v);
    return true;
}

} // namespace wire
