// The frame and payload codecs and the enroll-file format, checked against the examples written
// out in docs/protocol.md (the contract other implementations are built from).
#include "control_codec.h"
#include "frame.h"
#include "protocol_codes.h"
#include "sdk.h"
#include "wire_codec.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <sys/stat.h>

namespace {

// The hex blocks of the protocol document, by example name.
QMap<QString, ByteVector> documentExamples() {
    // The protocol document is found through SELVANO_SOURCE_DIR. If it cannot be opened the map is
    // empty, and initTestCase fails on the count.
    QFile doc(qEnvironmentVariable("SELVANO_SOURCE_DIR") + QStringLiteral("/docs/protocol.md"));
    if (!doc.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(doc.readAll());
    // Matches a marker comment with the example name, followed by a fenced hex block of lowercase
    // hex digits, spaces and newlines.
    static const QRegularExpression block(
        QStringLiteral("<!-- example: ([a-z0-9-]+) -->\\s*```hex\\n([0-9a-f \\n]*)```"));
    QMap<QString, ByteVector> examples;
    for (auto it = block.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // QByteArray::fromHex skips the spaces and newlines, so the bytes may be laid out freely
        // in the document.
        const QByteArray bytes = QByteArray::fromHex(m.captured(2).toLatin1());
        // If two blocks share a name, QMap::insert keeps the later one.
        examples.insert(m.captured(1), ByteVector(bytes.begin(), bytes.end()));
    }
    return examples;
}

// One user, 42 "AHMET", with enroll kinds 0 and 10. Kind 0 sets bit 0 (1) and kind 10 sets 1024,
// so the mask is 1025, as the enrollKinds rows bear out.
IUserExt listUser() {
    IUserExt u;
    u.EnrollNumber = QStringLiteral("42");
    u.UserName = QStringLiteral("AHMET");
    u.Enrolls[0].EnrollNumber = QStringLiteral("42");
    u.Enrolls[0].EnrollKinds = TDeviceTools::AddEnrollKind(TDeviceTools::AddEnrollKind(0, 0), 10);
    return u;
}

std::vector<wire::WireRecord> exampleRecords() {
    // All three records fall on one fixed date; wallSeconds turns the local date and time into the
    // seconds the wire format carries.
    const auto at = [](int h, int m, int s) {
        return wire::wallSeconds(QDateTime(QDate(2011, 3, 5), QTime(h, m, s)));
    };
    // "0042" keeps its leading zeros, and the decode checks it comes back unchanged.
    return {{at(8, 30, 5), QStringLiteral("123"), 1, 0},
            {at(8, 31, 0), QStringLiteral("0042"), 3, 9},
            {at(17, 45, 10), QStringLiteral("123"), 3, 1}};
}

// The records of the document's example by position: the third made after the clock was put
// back, two positions cleared before it.
std::vector<wire::WireRecord> examplePositionedRecords() {
    // The third record, at position 45, is stamped on day 4, earlier than the first two. Positions
    // 43 and 44 are absent, and the answer's next position is 46.
    const auto at = [](int day, int h, int m, int s) {
        return wire::wallSeconds(QDateTime(QDate(2024, 3, day), QTime(h, m, s)));
    };
    return {{at(5, 8, 30, 5), QStringLiteral("123"), 1, 0, 41},
            {at(5, 8, 31, 0), QStringLiteral("0042"), 3, 9, 42},
            {at(4, 17, 45, 10), QStringLiteral("123"), 3, 1, 45}};
}

// These fields match the document's terminal-info example; passwords are left unknown.
TerminalInfo exampleInfo() {
    TerminalInfo info;
    info.serial = QStringLiteral("SV2411-0042");
    info.model = QStringLiteral("SVR100");
    info.firmware = QStringLiteral("2.4.1");
    info.clock = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 0));
    info.users = {3, 3000};
    info.fingerprints = {5, 6000};
    info.cards = {2, 3000};
    info.records = {1200, 100000};
    info.lastPosition = 1245;
    return info;
}

// An information answer written field by field, as a hostile terminal may send it.
struct RawInfo {
    QByteArray serial = "SV1";
    QByteArray model = "SVR100";
    QByteArray firmware = "1.0";
    // In year, month, day, hour, minute, second order; the damage rows replace index 1 for month
    // 13 and index 3 for hour 25.
    ByteVector clock{24, 3, 5, 9, 7, 0};
    // These are count and capacity pairs. Index 0 and 1 are users, which the damage rows target;
    // the -1 pair is what leaves the passwords unknown.
    std::vector<std::int64_t> numbers{3, 3000, 5, 6000, 2, 3000, -1, -1, 1200, 100000};
    std::int64_t lastPosition = 1245;

    ByteVector encode() const {
        ByteVector out;
        wire::Writer w(out);
        for (const QByteArray* t : {&serial, &model, &firmware})
            w.bytes(reinterpret_cast<const std::uint8_t*>(t->constData()),
                    static_cast<std::size_t>(t->size()));
        w.bytes(clock);
        for (std::int64_t n : numbers)
            w.svarint(n);
        w.svarint(lastPosition);
        return out;
    }
};

// Sets every user field away from its default: a non-ASCII name, a password with blanks,
// LockControl -1 and a validity period. It adds `fingers` templates of FingerprintTemplateSize
// bytes with kinds 0, 2, 4 …, plus kind 11.
IUserExt fullUser(const QString& number, int fingers) {
    IUserExt u;
    u.EnrollNumber = number;
    u.Privilege = 8;
    u.UserName = QStringLiteral("Çağrı Öztürk");
    u.ExtraInfo = QStringLiteral("vardiya 2");
    u.Enabled = false;
    u.AttendanceType = 3;
    u.DepartmentId = 12;
    u.GroupId = 4;
    u.PassZone = 100;
    u.LockControl = -1;
    u.ValidPeriodOn = true;
    u.ValidFrom = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    u.ValidTo = QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59));
    IEnrollExt& e = u.Enrolls[0];
    e.EnrollNumber = number;
    e.Password = QStringLiteral(" 12 ");
    e.CardNumber = QStringLiteral("99887766");
    for (int k = 0; k < fingers; ++k) {
        e.EnrollKinds = TDeviceTools::AddEnrollKind(e.EnrollKinds, k * 2);
        // Each byte is i * 7 + k truncated to 8 bits, so each finger's template differs and a
        // mixed-up order would show.
        for (int i = 0; i < FingerprintTemplateSize; ++i)
            e.FingerprintData.push_back(static_cast<std::uint8_t>(i * 7 + k));
    }
    e.EnrollKinds = TDeviceTools::AddEnrollKind(e.EnrollKinds, 11);
    return u;
}

void compareUsers(const IUserExt& a, const IUserExt& b) {
    QCOMPARE(a.EnrollNumber, b.EnrollNumber);
    QCOMPARE(a.Privilege, b.Privilege);
    QCOMPARE(a.UserName, b.UserName);
    QCOMPARE(a.ExtraInfo, b.ExtraInfo);
    QCOMPARE(a.Enabled, b.Enabled);
    QCOMPARE(a.AttendanceType, b.AttendanceType);
    QCOMPARE(a.DepartmentId, b.DepartmentId);
    QCOMPARE(a.GroupId, b.GroupId);
    QCOMPARE(a.PassZone, b.PassZone);
    QCOMPARE(a.LockControl, b.LockControl);
    QCOMPARE(a.ValidPeriodOn, b.ValidPeriodOn);
    QCOMPARE(a.ValidFrom, b.ValidFrom);
    QCOMPARE(a.ValidTo, b.ValidTo);
    // Enrollments are compared only after their counts match, so the loop never indexes past b.
    QCOMPARE(a.Enrolls.size(), b.Enrolls.size());
    for (std::size_t i = 0; i < a.Enrolls.size(); ++i) {
        QCOMPARE(a.Enrolls[i].EnrollNumber, b.Enrolls[i].EnrollNumber);
        QCOMPARE(a.Enrolls[i].EnrollKinds, b.Enrolls[i].EnrollKinds);
        QCOMPARE(a.Enrolls[i].FingerprintData, b.Enrolls[i].FingerprintData);
        QCOMPARE(a.Enrolls[i].Password, b.Enrolls[i].Password);
        QCOMPARE(a.Enrolls[i].CardNumber, b.Enrolls[i].CardNumber);
    }
}

QByteArray asBytes(const ByteVector& v) {
    // Copies the bytes into a QByteArray so they can be compared with file contents and used as
    // data rows.
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

} // namespace

class TestProtocolCodec : public QObject {
    Q_OBJECT
private:
    QMap<QString, ByteVector> examples_;

private Q_SLOTS:
    void initTestCase() {
        examples_ = documentExamples();
        // Thirteen named examples: login-request, login-ok, login-refused, busy-request,
        // records-request, records, positioned-records, position-request-payload, terminal-info,
        // control-info-request, user-list, set-card-payload and one-enroll-file.
        QCOMPARE(examples_.size(), 13);
    }

    void crc32CheckValue() {
        const QByteArray text("123456789");
        // 0xCBF43926 is the standard CRC-32 check value for "123456789".
        QCOMPARE(frame::crc32(reinterpret_cast<const std::uint8_t*>(text.constData()), 9),
                 0xCBF43926u);
    }

    void framesMatchTheDocument_data() {
        QTest::addColumn<QString>("example");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("sequence");
        QTest::addColumn<QByteArray>("payload");
        // These payloads are built with the wire encoder, so the frame rows also check that the
        // encoder's output matches the document's bytes.
        const auto busy =
            wire::encodeDeviceRequest(16, NewByteVector(2), TDeviceTools::ValueToBytes("1", 3));
        const auto read = wire::encodeDeviceRequest(13, NewByteVector(2), {10, 1, 1, 11, 3, 5});
        // Each row gives the example, command, status, sequence and payload; the login exchange
        // uses sequence 1, and the two requests use 2 and 3.
        QTest::newRow("login request")
            << "login-request" << int(frame::Login) << 0 << 1 << QByteArray("0");
        QTest::newRow("login ok") << "login-ok" << int(frame::Login) << int(frame::Ok) << 1
                                  << QByteArray();
        QTest::newRow("login refused")
            << "login-refused" << int(frame::Login) << int(frame::Refused) << 1 << QByteArray();
        QTest::newRow("busy") << "busy-request" << int(frame::SetDeviceData) << 0 << 2
                              << asBytes(busy);
        QTest::newRow("record read")
            << "records-request" << int(frame::GetDeviceData) << 0 << 3 << asBytes(read);
    }
    // Encodes the frame for device 1 and compares it with the document. It then decodes the
    // document's bytes, which must use every byte and give back each field.
    void framesMatchTheDocument() {
        QFETCH(QString, example);
        QFETCH(int, command);
        QFETCH(int, status);
        QFETCH(int, sequence);
        QFETCH(QByteArray, payload);
        frame::Frame f;
        f.command = static_cast<std::uint8_t>(command);
        f.status = static_cast<std::uint8_t>(status);
        f.device = 1;
        f.sequence = static_cast<std::uint16_t>(sequence);
        f.payload.assign(payload.begin(), payload.end());
        const ByteVector& expected = examples_.value(example);
        QCOMPARE(frame::encode(f), expected);

        frame::Frame back;
        std::size_t used = 0;
        QCOMPARE(frame::decode(expected.data(), expected.size(), back, used),
                 frame::Parse::Complete);
        QCOMPARE(used, expected.size());
        QCOMPARE(back.command, f.command);
        QCOMPARE(back.status, f.status);
        QCOMPARE(back.sequence, f.sequence);
        QCOMPARE(back.payload, f.payload);
        // Every shorter prefix is an incomplete, not a malformed, frame.
        for (std::size_t n = 0; n < expected.size(); ++n)
            QCOMPARE(frame::decode(expected.data(), n, back, used), frame::Parse::NeedMore);
    }

    void damagedFramesAreMalformed_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("value");
        // Each row overwrites one byte of the login request at the given offset; every such frame
        // must decode as Malformed, not NeedMore.
        QTest::newRow("magic") << 0 << 0x54;
        QTest::newRow("second magic byte") << 1 << 0x00;
        QTest::newRow("payload bit") << 14 << 0x31;
        QTest::newRow("sequence") << 12 << 0x02;
        QTest::newRow("checksum") << 18 << 0x00;
        QTest::newRow("length beyond limit") << 5 << 0x7F;
    }
    void damagedFramesAreMalformed() {
        QFETCH(int, offset);
        QFETCH(int, value);
        ByteVector bytes = examples_.value("login-request");
        bytes[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value);
        frame::Frame f;
        std::size_t used = 0;
        QCOMPARE(frame::decode(bytes.data(), bytes.size(), f, used), frame::Parse::Malformed);
    }

    void recordsMatchTheDocument() {
        // Both directions are checked: the encoder's bytes must equal the document's, and the
        // document's bytes must decode to the same records.
        QCOMPARE(wire::encodeRecords(exampleRecords()), examples_.value("records"));
        const auto records = TDeviceTools::BytesToRecords(examples_.value("records"));
        QCOMPARE(records.size(), std::size_t(3));
        QCOMPARE(records[1].EnrollNumber, QStringLiteral("0042"));
        QCOMPARE(records[1].RecordTime, QDateTime(QDate(2011, 3, 5), QTime(8, 31, 0)));
        QCOMPARE(records[1].TerminalNumber, 3);
        QCOMPARE(records[1].StateCode, 9);
        QCOMPARE(records[2].RecordTime, QDateTime(QDate(2011, 3, 5), QTime(17, 45, 10)));
        QCOMPARE(records[2].TerminalNumber, 3);
        QCOMPARE(records[2].StateCode, 1);
    }

    void positionedRecordsMatchTheDocument() {
        const std::vector<wire::WireRecord> in = examplePositionedRecords();
        // 46 is the next position after the last record, 45, and the reader reports it before the
        // first record.
        QCOMPARE(wire::encodePositionedRecords(in.data(), in.size(), 46),
                 examples_.value("positioned-records"));
        const ByteVector answer = examples_.value("positioned-records");
        wire::RecordReader reader(answer, wire::RecordReader::Layout::Positioned);
        QCOMPARE(reader.nextPosition(), std::uint64_t(46));
        wire::RecordView view;
        for (const wire::WireRecord& expected : in) {
            QVERIFY(reader.next(view));
            QCOMPARE(view.position, expected.position);
            QCOMPARE(view.seconds, expected.seconds);
            QCOMPARE(view.enrollNumber(), expected.enrollNumber);
            QCOMPARE(view.terminalNumber, expected.terminalNumber);
            QCOMPARE(view.stateCode, expected.stateCode);
        }
        // After the three records the reader must report the end.
        QVERIFY(!reader.next(view));
        // A request for records by position starting at 40 must match the document's payload, and
        // its extra data must decode back to 40.
        const ByteVector request = wire::encodeDeviceRequest(
            device_data::Records, {device_data::ByPosition, 0}, wire::positionBytes(40));
        QCOMPARE(request, examples_.value("position-request-payload"));
        std::uint64_t position = 0;
        QVERIFY(wire::positionFromBytes(wire::decodeDeviceRequest(request).extraData, position));
        QCOMPARE(position, std::uint64_t(40));
    }

    // Answers by position that break their own rules are malformed, never a shorter list.
    void malformedPositionedRecords_data() {
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("first position 0") << QByteArray("05 01 00 00 01 02");
        QTest::newRow("first position at the next one") << QByteArray("05 01 05 00 01 02");
        QTest::newRow("a later one at the next one") << QByteArray("05 02 04 00 01 02 01 02");
        QTest::newRow("skip beyond the next one") << QByteArray("05 02 02 00 01 02 11 05 02");
        QTest::newRow("skip before the first") << QByteArray("05 01 02 00 11 01 02");
        QTest::newRow("next position beyond 2^53") << QByteArray("82 80 80 80 80 80 80 10 00");
        QTest::newRow("count beyond the data") << QByteArray("05 09 01 00 01 02");
        QTest::newRow("time beyond year 9999") << QByteArray("05 01 01 fe ff ff ff ff ff 01 01 02");
    }
    void malformedPositionedRecords() {
        QFETCH(QByteArray, hex);
        const QByteArray bytes = QByteArray::fromHex(hex);
        const ByteVector payload(bytes.begin(), bytes.end());
        QVERIFY_THROWS_EXCEPTION(DeviceError, [&] {
            wire::RecordReader reader(payload, wire::RecordReader::Layout::Positioned);
            wire::RecordView view;
            // The reader is drained so that damage in a later record is reached too.
            while (reader.next(view)) {
            }
        }());
        // Every truncation of the document's example is malformed too.
        const ByteVector whole = examples_.value("positioned-records");
        // Every strict prefix, including the empty one, must throw. A positioned answer has no
        // shorter form that is still valid.
        for (std::size_t n = 0; n < whole.size(); ++n) {
            const ByteVector cut(whole.begin(), whole.begin() + long(n));
            QVERIFY_THROWS_EXCEPTION(DeviceError, [&] {
                wire::RecordReader reader(cut, wire::RecordReader::Layout::Positioned);
                wire::RecordView view;
                while (reader.next(view)) {
                }
            }());
        }
    }

    void terminalInfoMatchesTheDocument() {
        // The sdk wire codec and the control codec must both produce and accept the same
        // terminal-info bytes.
        QCOMPARE(wire::encodeTerminalInfo(exampleInfo()), examples_.value("terminal-info"));
        QCOMPARE(wire::decodeTerminalInfo(examples_.value("terminal-info")), exampleInfo());
        // The control family answers the same bytes to its own request.
        QCOMPARE(control::encodeInfo(exampleInfo()), examples_.value("terminal-info"));
        QCOMPARE(control::decodeInfo(examples_.value("terminal-info")), exampleInfo());
        frame::Frame request;
        // The control information request is a frame with no payload for device 1, sequence 2.
        request.command = control::CmdInfo;
        request.device = 1;
        request.sequence = 2;
        QCOMPARE(frame::encode(request), examples_.value("control-info-request"));
        // Nothing known is a valid answer too.
        QCOMPARE(wire::decodeTerminalInfo(wire::encodeTerminalInfo({})), TerminalInfo());
    }

    // What a hostile or broken terminal may put in its information answer: each field that
    // cannot be right is unknown; the rest is kept.
    void hostileTerminalInfoFieldsAreUnknown_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("damage");
        QTest::newRow("serial with a line end") << "serial"
                                                << "SV1\r\nSV2";
        QTest::newRow("serial with an escape sequence") << "serial"
                                                        << "\x1b[2J";
        QTest::newRow("serial with a blank") << "serial"
                                             << "SV 1";
        QTest::newRow("serial of 65 characters") << "serial" << QString(65, 'A');
        QTest::newRow("empty serial") << "serial"
                                      << "";
        QTest::newRow("model with a tab") << "model"
                                          << "SVR\t100";
        QTest::newRow("clock of 7 bytes") << "clock"
                                          << "7";
        QTest::newRow("clock in month 13") << "clock"
                                           << "month";
        QTest::newRow("clock at hour 25") << "clock"
                                          << "hour";
        QTest::newRow("users: count below 0") << "users"
                                              << "-5";
        QTest::newRow("users: count beyond any terminal") << "users"
                                                          << "2000000000";
        QTest::newRow("users: capacity 0") << "capacity"
                                           << "0";
        QTest::newRow("users: capacity below the count") << "capacity"
                                                         << "2";
        QTest::newRow("last position below 0") << "position"
                                               << "-7";
    }
    // Damages one field of RawInfo and decodes it. The result must equal the undamaged decode with
    // only that field unknown: a users count of -5 gives users {unknown, 3000}, and a capacity of
    // 2 below the count of 3 leaves capacity unknown with the count kept.
    void hostileTerminalInfoFieldsAreUnknown() {
        QFETCH(QString, field);
        QFETCH(QString, damage);
        RawInfo raw;
        const QByteArray text = damage.toUtf8();
        // The damage text is read per field: raw text for serial and model, a keyword for the
        // clock, and a number for users, capacity and position.
        if (field == "serial")
            raw.serial = text;
        else if (field == "model")
            raw.model = text;
        else if (field == "clock")
            raw.clock = damage == "7"       ? ByteVector{24, 3, 5, 9, 7, 0, 0}
                        : damage == "month" ? ByteVector{24, 13, 5, 9, 7, 0}
                                            : ByteVector{24, 3, 5, 25, 7, 0};
        else if (field == "users")
            raw.numbers[0] = damage.toLongLong();
        else if (field == "capacity")
            raw.numbers[1] = damage.toLongLong();
        else
            raw.lastPosition = damage.toLongLong();
        const TerminalInfo info = wire::decodeTerminalInfo(raw.encode());
        // Expected is built from the undamaged RawInfo, not exampleInfo, because RawInfo has its
        // own serial "SV1" and firmware "1.0".
        TerminalInfo expected = wire::decodeTerminalInfo(RawInfo().encode());
        if (field == "serial")
            expected.serial.reset();
        else if (field == "model")
            expected.model.reset();
        else if (field == "clock")
            expected.clock.reset();
        else if (field == "users")
            expected.users = {std::nullopt, 3000};
        else if (field == "capacity")
            expected.users.capacity.reset();
        else
            expected.lastPosition.reset();
        QCOMPARE(info, expected);
        // The rest was kept: the undamaged answer knows every field but the passwords.
        const TerminalInfo whole = wire::decodeTerminalInfo(RawInfo().encode());
        // Only the password counts are unknown in the undamaged answer, because their pair is -1,
        // -1.
        QVERIFY(whole.serial && whole.model && whole.clock && whole.users.capacity &&
                whole.lastPosition && !whole.passwords.count);
    }

    // An answer that is not an information answer at all changes nothing: an error.
    void malformedTerminalInfo_data() {
        // Damage 0 drops the last byte, 1 appends a zero, 2 pads to 64 MiB (67,108,864 bytes) with
        // 0x01, and 3 overwrites the first byte with 0x7f.
        QTest::addColumn<int>("damage");
        QTest::newRow("cut short") << 0;
        QTest::newRow("a byte after the last field") << 1;
        QTest::newRow("64 MiB") << 2;
        QTest::newRow("a text longer than the answer") << 3;
    }
    void malformedTerminalInfo() {
        QFETCH(int, damage);
        ByteVector bytes = examples_.value("terminal-info");
        if (damage == 0)
            bytes.pop_back();
        else if (damage == 1)
            bytes.push_back(0);
        else if (damage == 2)
            bytes.resize(std::size_t(64) << 20, 0x01);
        else
            bytes[0] = 0x7f;
        // Each of these must throw instead of giving a partial TerminalInfo.
        QVERIFY_THROWS_EXCEPTION(DeviceError, wire::decodeTerminalInfo(bytes));
    }

    void recordsRoundTrip_data() {
        QTest::addColumn<QString>("enrollNumber");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<int>("terminal");
        QTest::addColumn<int>("state");
        const QDateTime t(QDate(2024, 3, 5), QTime(9, 7, 0));
        // The rows cover awkward enroll numbers (zero, leading zeros, letters, empty, 19 digits),
        // a negative state, terminal 70000, and times before 2000 and far in the future.
        QTest::newRow("plain") << "123" << t << 1 << 0;
        QTest::newRow("zero") << "0" << t << 1 << 1;
        QTest::newRow("leading zeros kept") << "000123" << t << 1 << 0;
        QTest::newRow("letters") << "A-17" << t << 2 << 0;
        QTest::newRow("empty number") << "" << t << 1 << 0;
        QTest::newRow("19 digits") << "1234567890123456789" << t << 1 << 0;
        QTest::newRow("negative state") << "5" << t << 1 << -3;
        QTest::newRow("large state and terminal") << "5" << t << 70000 << 255;
        QTest::newRow("before 2000")
            << "5" << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) << 1 << 0;
        QTest::newRow("far future") << "5" << QDateTime(QDate(2255, 1, 1), QTime(0, 0)) << 1 << 0;
    }
    void recordsRoundTrip() {
        QFETCH(QString, enrollNumber);
        QFETCH(QDateTime, time);
        QFETCH(int, terminal);
        QFETCH(int, state);
        // Given out of order: the answer comes sorted by time.
        const std::vector<wire::WireRecord> in = {
            {wire::wallSeconds(time) + 60, QStringLiteral("9"), 1, 0},
            {wire::wallSeconds(time), enrollNumber, terminal, state}};
        // The row's record is given second, 60 s earlier than the first, so a sorted answer puts
        // it at out[0].
        const auto out = wire::decodeRecords(wire::encodeRecords(in));
        QCOMPARE(out.size(), std::size_t(2));
        QCOMPARE(out[0].EnrollNumber, enrollNumber);
        QCOMPARE(out[0].RecordTime, time);
        QCOMPARE(out[0].TerminalNumber, terminal);
        QCOMPARE(out[0].StateCode, state);
        QCOMPARE(out[1].RecordTime, time.addSecs(60));
        QCOMPARE(out[1].TerminalNumber, 1);
    }

    void recordTimesKeepTheirWallClockAcrossSummerTime() {
        // The terminal's clock is wall-clock time: every record reads back as it was stamped,
        // also in the hours a zone changes its offset.
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        ::tzset();
        // In Berlin, 2021-03-28 01:59:59 and 03:00:00 lie on either side of the skipped hour;
        // 2021-10-31 02:30 falls in the repeated hour and 03:00:01 just after it.
        const QList<QDateTime> times = {QDateTime(QDate(2021, 3, 28), QTime(1, 59, 59)),
                                        QDateTime(QDate(2021, 3, 28), QTime(3, 0, 0)),
                                        QDateTime(QDate(2021, 10, 31), QTime(2, 30, 0)),
                                        QDateTime(QDate(2021, 10, 31), QTime(3, 0, 1))};
        std::vector<wire::WireRecord> in;
        for (const QDateTime& t : times)
            in.push_back({wire::wallSeconds(t), QStringLiteral("1"), 1, 0});
        const auto out = wire::decodeRecords(wire::encodeRecords(in));
        for (int i = 0; i < times.size(); ++i) {
            // Date and time are compared separately because 02:30 on 31 October names two
            // instants, and only the wall clock is defined.
            QCOMPARE(out[std::size_t(i)].RecordTime.date(), times[i].date());
            QCOMPARE(out[std::size_t(i)].RecordTime.time(), times[i].time());
        }
        // Across the spring gap the two times are one real second apart, and their order must be
        // kept.
        QVERIFY(out[0].RecordTime < out[1].RecordTime);
        QCOMPARE(out[1].RecordTime, times[1]);
        // TZ is restored, or unset if it was unset, so later tests see the zone they started with.
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        ::tzset();
    }

    // A list with no records must encode and decode to an empty list.
    void noRecords() { QVERIFY(TDeviceTools::BytesToRecords(wire::encodeRecords({})).empty()); }

    void malformedAnswersThrow_data() {
        QTest::addColumn<QString>("example");
        QTest::addColumn<bool>("users");
        QTest::newRow("records") << "records" << false;
        QTest::newRow("user list") << "user-list" << true;
    }
    void malformedAnswersThrow() {
        QFETCH(QString, example);
        QFETCH(bool, users);
        const ByteVector whole = examples_.value(example);
        // Only whether decoding throws matters; the decoded list is discarded.
        const auto decode = [users](const ByteVector& b) {
            if (users)
                TDeviceTools::BytesToUsers(b);
            else
                TDeviceTools::BytesToRecords(b);
        };
        // Every truncation and a trailing byte are malformed, never a shorter list.
        for (std::size_t n = 0; n < whole.size(); ++n)
            QVERIFY_THROWS_EXCEPTION(DeviceError,
                                     decode(ByteVector(whole.begin(), whole.begin() + long(n))));
        ByteVector longer = whole;
        longer.push_back(0);
        QVERIFY_THROWS_EXCEPTION(DeviceError, decode(longer));
        // A count far beyond the data is refused before anything is reserved.
        ByteVector huge(whole.begin() + 1, whole.end());
        const std::uint8_t hugeCount[] = {0xff, 0xff, 0xff, 0xff, 0x0f};
        huge.insert(huge.begin(), std::begin(hugeCount), std::end(hugeCount));
        QVERIFY_THROWS_EXCEPTION(DeviceError, decode(huge));
    }

    void userListMatchesTheDocument() {
        // Encoding listUser must give the document's bytes exactly. Decoding them must give the
        // user back, with kind 10 (the password) present and kind 11 absent.
        QCOMPARE(wire::encodeUsers({listUser()}), examples_.value("user-list"));
        const auto users = TDeviceTools::BytesToUsers(examples_.value("user-list"));
        QCOMPARE(users.size(), std::size_t(1));
        compareUsers(*users[0], listUser());
        QVERIFY(TDeviceTools::HasEnrollKind(users[0]->Enrolls[0].EnrollKinds, 10));
        QVERIFY(!TDeviceTools::HasEnrollKind(users[0]->Enrolls[0].EnrollKinds, 11));
    }

    void userRequestMatchesTheDocument() {
        IUserExt u;
        u.EnrollNumber = QStringLiteral("7");
        u.Enrolls[0].EnrollNumber = QStringLiteral("7");
        u.Enrolls[0].CardNumber = QStringLiteral("99887766");
        const ByteVector payload =
            wire::encodeUserRequest(7, TDeviceTools::ValueToBytes("7", 3), {}, u);
        QCOMPARE(payload, examples_.value("set-card-payload"));
        const wire::UserRequest q = wire::decodeUserRequest(payload);
        QCOMPARE(q.code, std::uint8_t(7));
        compareUsers(q.user, u);
    }

    void wholeUserRoundTrip() {
        const IUserExt u = fullUser(QStringLiteral("42"), 3);
        // Three fingerprint templates plus every user field must survive an encode and decode
        // unchanged.
        compareUsers(wire::decodeUser(wire::encodeUser(u)), u);
    }

    void enrollKinds_data() {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("has");
        QTest::addColumn<int>("added");
        // Kind k is bit k. Kind 0 on 0 gives 1; kind 11 on 1024 gives 3072; kinds -1 and 40 are
        // outside the mask, so they report false and leave it unchanged.
        QTest::newRow("finger 0") << 0 << 0 << false << 1;
        QTest::newRow("card on password") << 1024 << 11 << false << 3072;
        QTest::newRow("password held") << 1024 << 10 << true << 1024;
        QTest::newRow("negative kind") << 5 << -1 << false << 5;
        QTest::newRow("kind beyond the mask") << 5 << 40 << false << 5;
    }
    void enrollKinds() {
        QFETCH(int, mask);
        QFETCH(int, kind);
        QFETCH(bool, has);
        QFETCH(int, added);
        QCOMPARE(TDeviceTools::HasEnrollKind(mask, kind), has);
        QCOMPARE(TDeviceTools::AddEnrollKind(mask, kind), added);
    }

    void oneEnrollFileMatchesTheDocument() {
        QTemporaryDir dir;
        // The file is written, then compared byte for byte with the document's example, then
        // loaded back.
        const QString path = dir.filePath("OD_42.db");
        QVERIFY(CoEnrollFile()->SaveOneEnroll(path, listUser()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), asBytes(examples_.value("one-enroll-file")));
        IUserExt loaded;
        QVERIFY(CoEnrollFile()->LoadOneEnroll(path, loaded));
        compareUsers(loaded, listUser());
    }

    void allEnrollFileGivesBackEveryUserWhole() {
        QTemporaryDir dir;
        const QString path = dir.filePath("allenroll.fpt");
        std::vector<UserPtr> users;
        // Users 1 to 4 carry 0 to 3 fingerprints, so a user without any fingerprint is included.
        for (int i = 0; i < 4; ++i)
            users.push_back(std::make_shared<IUserExt>(fullUser(QString::number(i + 1), i)));
        QVERIFY(CoEnrollFile()->SaveAllEnrolls(path, users));
        std::vector<UserPtr> loaded;
        QVERIFY(CoEnrollFile()->LoadAllEnrolls(path, loaded));
        QCOMPARE(loaded.size(), users.size());
        for (std::size_t i = 0; i < users.size(); ++i)
            compareUsers(*loaded[i], *users[i]);
        // An empty set is a valid file too.
        QVERIFY(CoEnrollFile()->SaveAllEnrolls(path, {}));
        QVERIFY(CoEnrollFile()->LoadAllEnrolls(path, loaded));
        QVERIFY(loaded.empty());
    }

    // Enrollment files hold every user's fingerprints and passwords: owner-only, whatever
    // the umask; a replaced file never gets wider than it was.
    void enrollFilesAreOwnerOnly_data() {
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("before"); // -1: no file yet
        QTest::addColumn<int>("after");
        // Each row gives whether the whole set or one user is saved, the mode of an existing file
        // (-1 for none), and the mode expected afterwards. 0400 is kept because it is stricter
        // than 0600.
        QTest::newRow("new whole set") << true << -1 << 0600;
        QTest::newRow("whole set replacing a readable file") << true << 0644 << 0600;
        QTest::newRow("whole set keeps a stricter mode") << true << 0400 << 0400;
        QTest::newRow("new single user") << false << -1 << 0600;
        QTest::newRow("single user replacing a readable file") << false << 0666 << 0600;
    }
    void enrollFilesAreOwnerOnly() {
        QFETCH(bool, all);
        QFETCH(int, before);
        QFETCH(int, after);
        QTemporaryDir dir;
        const QString path = dir.filePath(all ? "allenroll.fpt" : "OD_42.db");
        if (before >= 0) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.close();
            QVERIFY(::chmod(QFile::encodeName(path).constData(), before) == 0);
        }
        // A umask of 0 lets a loose creation mode show through. The old mask is restored right
        // after the save, before any check can return early.
        const mode_t oldMask = ::umask(0);
        const bool saved = all ? CoEnrollFile()->SaveAllEnrolls(path, {})
                               : CoEnrollFile()->SaveOneEnroll(path, listUser());
        ::umask(oldMask);
        QVERIFY(saved);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        // Masking with 07777 includes the setuid, setgid and sticky bits, so none of them may be
        // set either.
        QCOMPARE(int(st.st_mode & 07777), after);
    }

    void badEnrollFilesLoadNothing_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("missing") << "missing";
        QTest::newRow("empty") << "empty";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("one byte flipped") << "flip";
        QTest::newRow("one-enroll file") << "other kind";
        QTest::newRow("newer version") << "version";
        QTest::newRow("foreign") << "foreign";
        QTest::newRow("appended bytes") << "appended";
    }
    void badEnrollFilesLoadNothing() {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString path = dir.filePath("allenroll.fpt");
        const std::vector<UserPtr> saved = {
            std::make_shared<IUserExt>(fullUser(QStringLiteral("1"), 2))};
        QVERIFY(CoEnrollFile()->SaveAllEnrolls(path, saved));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // Each damage changes a valid saved file: deleting it, emptying it, cutting 5 bytes,
        // flipping one bit in the middle, replacing it with a one-user file, writing 2 at byte 4,
        // writing unrelated text, or appending a zero byte.
        if (damage == "missing")
            QVERIFY(file.remove());
        else if (damage == "empty")
            bytes.clear();
        else if (damage == "truncated")
            bytes.chop(5);
        else if (damage == "flip")
            bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x10);
        else if (damage == "other kind")
            QVERIFY(CoEnrollFile()->SaveOneEnroll(path, *saved[0]));
        else if (damage == "version")
            bytes[4] = 2;
        else if (damage == "foreign")
            bytes = QByteArray("[Options]\r\nveriSil=1\r\n");
        else if (damage == "appended")
            bytes.append('\0');
        // A missing file and a one-user file are already on disk; every other damage rewrites the
        // file with the changed bytes.
        if (damage != "missing" && damage != "other kind") {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            file.close();
        }
        // The list starts with a sentinel user. A failed load must leave the list untouched: the
        // same size and the same shared pointer.
        const UserPtr before = std::make_shared<IUserExt>(fullUser(QStringLiteral("9"), 1));
        std::vector<UserPtr> users = {before};
        QVERIFY(!CoEnrollFile()->LoadAllEnrolls(path, users));
        QCOMPARE(users.size(), std::size_t(1));
        QCOMPARE(users[0], before);
    }
};

QTEST_GUILESS_MAIN(TestProtocolCodec)
#include "test_protocol_codec.moc"
