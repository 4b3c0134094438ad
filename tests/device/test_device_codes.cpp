// Every device-data and user-data code through the emulated terminal, once in memory and once
// through the emulator program's pseudo-terminal (the serial and USB path).
#include "device_session.h"
#include "emulator_link.h"
#include "emulator_process.h"
#include "protocol_codes.h"
#include "sdk.h"
#include "wire_codec.h"

#include <QJsonArray>
#include <QTest>

namespace {

// Fills a vector of the given size with bytes (i * 31 + seed) truncated to eight bits. For seed 3,
// byte 0 is 3, byte 1 is 34 and byte 9 is 282 - 256 = 26. Different seeds give different
// templates, so the fingerprints in slots 0 and 3 can be told apart after a round trip.
ByteVector pattern(int seed, int size) {
    ByteVector v(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 31 + seed);
    return v;
}

// Lowercase hex through QByteArray::toHex. This is the form in which the emulator state holds
// binary fields, so comparisons against state strings depend on the same encoding.
QString hex(const ByteVector& v) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()))
            .toHex());
}

// The fixture behind every slot. Only user 42 has a password, a card and fingerprints, in slots 0
// and 3. The records sit at positions 1, 2 and 4. The counts that terminalInformation expects (3
// users, 2 fingerprints, 1 card, 1 password, 3 records) follow from this object.
QJsonObject terminalState() {
    QJsonObject s = EmulatorProcess::defaultState();
    s["users"] = QJsonArray{
        QJsonObject{{"enroll_number", "42"},
                    {"name", "AHMET"},
                    {"privilege", 1},
                    {"enabled", true},
                    {"password", "1234"},
                    {"card", "99887766"},
                    {"fingerprints", QJsonObject{{"0", hex(pattern(0, FingerprintTemplateSize))},
                                                 {"3", hex(pattern(3, FingerprintTemplateSize))}}}},
        QJsonObject{{"enroll_number", "7"}, {"name", "MEHMET"}, {"privilege", 2}},
        QJsonObject{{"enroll_number", "8"}, {"name", "AYŞE"}, {"privilege", 8}}};
    // Positions 3 and 5 were cleared; 4 was made after the clock was put back.
    const auto record = [](const char* number, const char* time, int position) {
        // Each record carries an explicit position. Terminal number and state code are fixed at 1
        // and 0.
        return QJsonObject{{"enroll_number", number},
                           {"time", time},
                           {"terminal_number", 1},
                           {"state_code", 0},
                           {"position", position}};
    };
    // Time order and position order differ here. Position 4 (07:00 on the 6th) comes before
    // position 2 (08:00 on the 6th) by time. Clearing "the first 2 by time" therefore removes
    // positions 1 and 4 and leaves 2.
    s["records"] =
        QJsonArray{record("42", "2011-03-05 08:30:05", 1), record("7", "2011-03-06 08:00:00", 2),
                   record("8", "2011-03-06 07:00:00", 4)};
    // The next position the terminal would give out. A by-position read reports it as 6, and
    // clearing through 6 is refused as never given out.
    s["next_position"] = 6;
    s["serial"] = "SV-CODES-1";
    // Only the user capacity is overridden. terminalInformation expects 500 here, while the other
    // capacities come from elsewhere.
    s["capacities"] = QJsonObject{{"users", 500}};
    // bellTable reads this back as pattern(9, 192), so the table written here must be 192 bytes
    // long for that test to pass.
    s["bells"] = hex(pattern(9, 24 * BellRecordSize));
    return s;
}

// Linear search by enroll number as a string. An unknown number yields an empty object, whose keys
// read back as undefined. Its strings come out empty, which is what the "unknown user" rows expect
// as stored values.
QJsonObject userIn(const QJsonObject& state, const QString& number) {
    for (const QJsonValue u : state["users"].toArray()) {
        if (u["enroll_number"].toString() == number)
            return u.toObject();
    }
    return {};
}

// QJsonObject keeps its keys sorted, so slots come out in ascending order, such as "0,3,5". A user
// without fingerprints gives an empty string.
QString fingerSlots(const QJsonObject& user) {
    return user["fingerprints"].toObject().keys().join(',');
}

// Puts the number on both the user and its first enrollment, since the user-data calls below read
// and fill Enrolls[0].
UserPtr userNumbered(const QString& number) {
    UserPtr u = CoUserExt();
    u->EnrollNumber = number;
    u->Enrolls[0].EnrollNumber = number;
    return u;
}

} // namespace

// The same slots run twice from main, once over the in-memory link and once over the emulator
// program's pseudo-terminal. init and cleanup give each slot a fresh terminal.
class TestDeviceCodes : public QObject {
    Q_OBJECT
public:
    explicit TestDeviceCodes(bool overPty) : overPty_(overPty) {}

private:
    // Chooses the transport for every slot and which emulator state() reads.
    bool overPty_;
    // The serial line through the emulator program's pseudo-terminal; otherwise in memory.
    EmulatorProcess emulator_;
    // The in-memory emulator, used when overPty_ is false.
    EmulatorLink memory_;
    IDevice device_;
    TDeviceConnection connection_;
    // A two-byte zero extra property, used wherever a code needs no selector. Read as a records
    // selector it is the "0000" by-dates form.
    ByteVector prop_ = NewByteVector(2);

    // What the terminal holds after a call, read from whichever emulator init started.
    QJsonObject state() const { return overPty_ ? emulator_.state() : memory_.state(); }

private Q_SLOTS:
    // QtTest runs this before each slot, so every slot starts from terminalState(). Device number
    // 1 and password "0" are the pair that logIn in the link tests accepts.
    void init() {
        device_ = IDevice();
        device_.DeviceNumber = 1;
        device_.Password = QStringLiteral("0");
        device_.TimeoutMs = 3000;
        // Over the pty, the device is described as a serial port at the path the emulator program
        // reports. connectDevice opens it from those fields.
        if (overPty_) {
            EmulatorOptions options;
            options.pty = true;
            QVERIFY2(emulator_.start(terminalState(), options), qPrintable(emulator_.errorText()));
            device_.ConnectionKind = 0;
            device_.BaudRate = 9600;
            device_.SerialPortName = emulator_.ptyPath();
            QVERIFY(connectDevice(connection_, device_) > 0);
        } else {
            QVERIFY2(memory_.start(terminalState()), qPrintable(memory_.errorText()));
            // In memory, the connection is opened on a link handed out by the emulator rather than
            // from the device fields.
            QVERIFY(connection_.OpenConnection(device_, memory_.connect()) > 0);
        }
        // Restores the two zero bytes in case the previous slot's calls changed the member.
        prop_ = NewByteVector(2);
    }
    // Both emulators are stopped, although init started only one of them.
    void cleanup() {
        connection_.CloseConnection();
        emulator_.stop();
        memory_.stop();
    }

    // Code 2 reads the bell table. On a read the selector travels in the data vector and is
    // replaced by the answer. On a write it travels as the extra property, with the table as data.
    void bellTable() {
        ByteVector data = TDeviceTools::ValueToBytes("65", 3);
        QVERIFY(connection_.GetDeviceData(2, prop_, device_, data));
        QCOMPARE(data, pattern(9, 192));

        // Only the first two bytes are edited, yet the stored state must equal the whole edited
        // table, so the write replaces the full table.
        data[0] = 8;
        data[1] = 30;
        ByteVector selector = TDeviceTools::ValueToBytes("65", 3);
        QVERIFY(connection_.SetDeviceData(2, selector, device_, data));
        QCOMPARE(state()["bells"].toString(), hex(data));

        // Another selector or a short table is refused and changes nothing.
        ByteVector other = TDeviceTools::ValueToBytes("64", 3);
        // A refused read must leave the caller's vector exactly as it was sent.
        ByteVector answer = other;
        QVERIFY(!connection_.GetDeviceData(2, prop_, device_, answer));
        QCOMPARE(answer, other);
        // A 100-byte table is shorter than the 192 bytes read above and is refused, and the stored
        // bells stay as written before.
        QVERIFY(!connection_.SetDeviceData(2, selector, device_, NewByteVector(100)));
        QCOMPARE(state()["bells"].toString(), hex(data));
    }

    // Code 10 reads six bytes: the year less 2000, then month, day, hour, minute and second. Here
    // that is 2024-03-05 09:07:00, the clock terminalInformation also expects. A write with two
    // zero bytes sets the terminal to the host's current time.
    void clock() {
        ByteVector a = NewByteVector(2);
        ByteVector b = NewByteVector(2);
        QVERIFY(connection_.GetDeviceData(10, a, device_, b));
        QCOMPARE(b, (ByteVector{24, 3, 5, 9, 7, 0}));

        // The terminal stores whole seconds, so the lower bound drops milliseconds from one second
        // before the call. The upper bound allows one second after it.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(connection_.SetDeviceData(10, a, device_, NewByteVector(2)));
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        const QDateTime set =
            QDateTime::fromString(state()["clock"].toString(), "yyyy-MM-dd HH:mm:ss");
        QVERIFY2(set >= before.addMSecs(-before.time().msec()) && set <= after,
                 qPrintable(set.toString()));
    }

    // Code 13 by dates: {10, 1, 1, 11, 3, 5} is 2010-01-01 to 2011-03-05. Only 42's 2011-03-05
    // record falls inside, since 7 and 8 are on the 6th. Ending on the 4th leaves nothing.
    void recordsInRangeThenCleared() {
        ByteVector data = {10, 1, 1, 11, 3, 5};
        QVERIFY(connection_.GetDeviceData(13, prop_, device_, data));
        const auto records = TDeviceTools::BytesToRecords(data);
        QCOMPARE(records.size(), std::size_t(1));
        QCOMPARE(records[0].EnrollNumber, QStringLiteral("42"));

        ByteVector before = {10, 1, 1, 11, 3, 4};
        QVERIFY(connection_.GetDeviceData(13, prop_, device_, before));
        QVERIFY(TDeviceTools::BytesToRecords(before).empty());

        // prop_ is the "0000" selector, which the clear rows show does not read extraData. The
        // whole log goes, not just the range.
        QVERIFY(connection_.SetDeviceData(13, prop_, device_, data));
        QVERIFY(state()["records"].toArray().isEmpty());
    }

    // The terminal tells who it is, what it holds and its clock in one answer.
    void terminalInformation() {
        // One call fills every field. QCOMPARE needs TerminalInfo to compare equal field by field.
        // The model and firmware come from the emulator rather than from terminalState.
        TerminalInfo info;
        QVERIFY(connection_.GetTerminalInfo(device_, info));
        TerminalInfo expected;
        expected.serial = QStringLiteral("SV-CODES-1");
        expected.model = QStringLiteral("SVR100");
        expected.firmware = QStringLiteral("terminal-emulator");
        expected.clock = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 0));
        expected.users = {3, 500};
        expected.fingerprints = {2, 20000};
        expected.cards = {1, 10000};
        expected.passwords = {1, 10000};
        // Three records are held. The last position is 5, one below next_position 6, although
        // position 5 itself was cleared.
        expected.records = {3, 1000000};
        expected.lastPosition = 5;
        QCOMPARE(info, expected);
    }

    // Code 13 by its selector: reads and clears by dates, of the whole log and by position;
    // what the protocol does not define is refused and changes nothing.
    void recordSelectors_data() {
        // extraProperty selectors in hex: "0000" by dates, "0100" the whole log, "0200" by
        // position. By position, extraData is a little-endian position in 8 bytes, so
        // "0200000000000000" means 2. A whole-log clear takes a little-endian count in 4 bytes.
        QTest::addColumn<bool>("get");
        QTest::addColumn<QByteArray>("selector");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("accepted");
        // get: the positions answered (by time: 0 each); set: the positions left.
        QTest::addColumn<QList<int>>("positions");
        // The positions terminalState holds. Refused rows expect them all to be left.
        const QList<int> all{1, 2, 4};
        const QByteArray after0 = "0000000000000000";
        const QByteArray after2 = "0200000000000000";
        QTest::newRow("read after position 0: every record, by position")
            << true << QByteArray("0200") << after0 << true << all;
        QTest::newRow("read after position 2")
            << true << QByteArray("0200") << after2 << true << QList<int>{4};
        // Position 5 is the newest given out, so nothing lies after it.
        QTest::newRow("read after the newest position")
            << true << QByteArray("0200") << QByteArray("0500000000000000") << true << QList<int>{};
        // The whole log is answered in the by-time layout, which carries no position, so three
        // records give three zeros.
        QTest::newRow("whole log without extraData")
            << true << QByteArray("0100") << QByteArray() << true << QList<int>{0, 0, 0};
        QTest::newRow("whole log with six bytes")
            << true << QByteArray("0100") << QByteArray("000000000000") << true
            << QList<int>{0, 0, 0};
        // Seven bytes is not a valid position width and is refused.
        QTest::newRow("read: position of 7 bytes")
            << true << QByteArray("0200") << QByteArray("00000000000000") << false << all;
        // Empty, one-byte and three-byte selectors, a nonzero second byte, and unknown first bytes
        // are each refused, both for reading and for clearing.
        for (const char* bad : {"", "00", "000000", "0001", "0300", "ffff"}) {
            QTest::addRow("read: selector \"%s\"", bad)
                << true << QByteArray(bad) << QByteArray("0a01010b0305") << false << all;
            QTest::addRow("clear: selector \"%s\"", bad)
                << false << QByteArray(bad) << QByteArray() << false << all;
        }
        // Clearing through 2 removes positions 1 and 2 and keeps 4.
        QTest::newRow("clear through position 2")
            << false << QByteArray("0200") << after2 << true << QList<int>{4};
        QTest::newRow("clear through position 0: nothing")
            << false << QByteArray("0200") << after0 << true << all;
        // Position 5 was cleared but lies below next_position 6, so clearing through it is
        // accepted and empties the log.
        QTest::newRow("clear through a cleared position")
            << false << QByteArray("0200") << QByteArray("0500000000000000") << true
            << QList<int>{};
        QTest::newRow("clear through a position never given out")
            << false << QByteArray("0200") << QByteArray("0600000000000000") << false << all;
        QTest::newRow("clear the first 0 of the whole log")
            << false << QByteArray("0100") << QByteArray("00000000") << true << all;
        // "ffffffff" as a count is -1 and is refused.
        QTest::newRow("clear the first -1 of the whole log")
            << false << QByteArray("0100") << QByteArray("ffffffff") << false << all;
        // By time the order is 1, 4, 2, so clearing the first two leaves position 2.
        QTest::newRow("clear the first 2 of the whole log, by time")
            << false << QByteArray("0100") << QByteArray("02000000") << true << QList<int>{2};
        // Asking for more records than the log holds is refused rather than clearing all three.
        QTest::newRow("clear the first 4 of a log of 3")
            << false << QByteArray("0100") << QByteArray("04000000") << false << all;
        QTest::newRow("clear by dates, extraData not read")
            << false << QByteArray("0000") << QByteArray() << true << QList<int>{};
    }
    // A clear is checked by the positions left in state order. A read is checked by the positions
    // parsed from the answer. A refused read must return extraData unchanged.
    void recordSelectors() {
        QFETCH(bool, get);
        QFETCH(QByteArray, selector);
        QFETCH(QByteArray, data);
        QFETCH(bool, accepted);
        QFETCH(QList<int>, positions);
        const QByteArray p = QByteArray::fromHex(selector);
        const QByteArray d = QByteArray::fromHex(data);
        ByteVector extraProperty(p.begin(), p.end());
        ByteVector extraData(d.begin(), d.end());
        const ByteVector sent = extraData;
        if (!get) {
            QCOMPARE(
                connection_.SetDeviceData(device_data::Records, extraProperty, device_, extraData),
                accepted);
            QList<int> left;
            for (const QJsonValue r : state()["records"].toArray())
                left << r["position"].toInt();
            QCOMPARE(left, positions);
            return;
        }
        QCOMPARE(connection_.GetDeviceData(device_data::Records, extraProperty, device_, extraData),
                 accepted);
        if (!accepted) {
            QCOMPARE(extraData, sent);
            return;
        }
        // The first selector byte picks the layout: "0200" rows are parsed as positioned records,
        // all others by time.
        const bool byPosition = p.startsWith(char(device_data::ByPosition));
        wire::RecordReader reader(extraData, byPosition ? wire::RecordReader::Layout::Positioned
                                                        : wire::RecordReader::Layout::ByTime);
        QList<int> answered;
        wire::RecordView view;
        while (reader.next(view))
            answered << int(view.position);
        QCOMPARE(answered, positions);
        // A by-position answer also carries the next position to ask from. It stays 6 even when no
        // record was answered.
        if (byPosition)
            QCOMPARE(reader.nextPosition(), std::uint64_t(6));
    }

    // Code 14 read with an enroll number as extraProperty: "0" lists every user, a known number
    // lists one, and an unknown number is refused.
    void userList_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("all") << "0" << true << QStringList{"42", "7", "8"};
        QTest::newRow("one") << "7" << true << QStringList{"7"};
        QTest::newRow("unknown") << "99" << false << QStringList{};
    }
    void userList() {
        QFETCH(QString, which);
        QFETCH(bool, ok);
        QFETCH(QStringList, numbers);
        ByteVector p = TDeviceTools::EnrollNumberToBytes(which);
        ByteVector data = NewByteVector(6);
        QCOMPARE(connection_.GetDeviceData(14, p, device_, data), ok);
        if (!ok)
            return;
        QStringList got;
        // Users come back in the order terminalState lists them.
        for (const UserPtr& u : TDeviceTools::BytesToUsers(data))
            got << u->EnrollNumber;
        QCOMPARE(got, numbers);
        if (which == "0") {
            const auto users = TDeviceTools::BytesToUsers(data);
            QCOMPARE(users[0]->UserName, QStringLiteral("AHMET"));
            // A name with a non-ASCII letter must come back intact.
            QCOMPARE(users[2]->UserName, QStringLiteral("AYŞE"));
            QCOMPARE(users[2]->Privilege, 8);
            // User 42's enrollment kinds: bits 0 and 3 for the fingerprint slots it holds, and
            // bits 10 and 11, which go with the password and card it also holds.
            QCOMPARE(users[0]->Enrolls[0].EnrollKinds, (1 << 0) | (1 << 3) | (1 << 10) | (1 << 11));
        }
    }

    // Code 14 write takes the enroll number as data, with either an empty extra property or the
    // encoded "0". Number "0" deletes every user. An unknown or empty number is refused and leaves
    // all three.
    void deleteUsers_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("emptyProperty");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("left");
        QTest::newRow("one, as the enrollment window sends it") << "7" << true << true << 2;
        QTest::newRow("one, as the administrator cancel sends it") << "8" << false << true << 2;
        QTest::newRow("unknown") << "99" << true << false << 3;
        QTest::newRow("empty number") << "" << true << false << 3;
        QTest::newRow("all") << "0" << false << true << 0;
    }
    void deleteUsers() {
        QFETCH(QString, number);
        QFETCH(bool, emptyProperty);
        QFETCH(bool, ok);
        QFETCH(int, left);
        ByteVector p = emptyProperty ? ByteVector() : TDeviceTools::EnrollNumberToBytes("0");
        QCOMPARE(
            connection_.SetDeviceData(14, p, device_, TDeviceTools::EnrollNumberToBytes(number)),
            ok);
        QCOMPARE(state()["users"].toArray().size(), left);
    }

    // Code 16 stores the communication status as sent, 1 and then 0.
    void communicationStatus() {
        QVERIFY(connection_.SetDeviceData(16, prop_, device_, TDeviceTools::ValueToBytes("1", 3)));
        QCOMPARE(state()["comm_status"].toInt(), 1);
        QVERIFY(connection_.SetDeviceData(16, prop_, device_, TDeviceTools::ValueToBytes("0", 3)));
        QCOMPARE(state()["comm_status"].toInt(), 0);
    }

    // Code 0 is the name, 2 the extra information and 5 the privilege. Privilege 16 is accepted. 3
    // is refused, and user 7 keeps privilege 2 from terminalState.
    void singleFields_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::newRow("name") << 0 << "42"
                              << "AHMET YILMAZ" << true << "name"
                              << "AHMET YILMAZ";
        QTest::newRow("name of an unknown user") << 0 << "99"
                                                 << "X" << false << "name"
                                                 << "";
        QTest::newRow("extra information") << 2 << "7"
                                           << "vardiya 2" << true << "extra_info"
                                           << "vardiya 2";
        QTest::newRow("privilege Customer") << 5 << "7"
                                            << "16" << true << "privilege"
                                            << "16";
        QTest::newRow("privilege not a value") << 5 << "7"
                                               << "3" << false << "privilege"
                                               << "2";
        QTest::newRow("empty number") << 0 << ""
                                      << "X" << false << "name"
                                      << "";
    }
    void singleFields() {
        QFETCH(int, code);
        QFETCH(QString, number);
        QFETCH(QString, value);
        QFETCH(bool, ok);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        // All three fields are set from the same value, since the code picks which one is sent.
        // For the name rows, value.toInt() is 0.
        UserPtr u = userNumbered(number);
        u->UserName = value;
        u->ExtraInfo = value;
        u->Privilege = value.toInt();
        ByteVector data = NewByteVector(6);
        QCOMPARE(connection_.SetUserData(code, prop_, *u, data), ok);
        const QJsonValue v = userIn(state(), number)[key];
        // The privilege is stored as a JSON number and the others as strings, so both become
        // strings to compare with the stored column.
        QCOMPARE(v.isDouble() ? QString::number(v.toInt()) : v.toString(), stored);
        if (!ok)
            return;
        // The value is read back with the same code into a fresh user, so the comparison tests the
        // read path and not the object that was written.
        UserPtr back = userNumbered(number);
        QVERIFY(connection_.GetUserData(code, prop_, *back, data));
        QCOMPARE(code == 0   ? back->UserName
                 : code == 2 ? back->ExtraInfo
                             : QString::number(back->Privilege),
                 stored);
    }

    // Code 1 reads a whole user. Fingerprint data is the templates of the enrolled slots joined in
    // slot order, 0 then 3. After every user is deleted, writing the same object back must restore
    // each listed field.
    void wholeUserLayoutAndRestore() {
        UserPtr u = userNumbered("42");
        ByteVector p = NewByteVector(4);
        ByteVector data = NewByteVector(6);
        QVERIFY(connection_.GetUserData(1, p, *u, data));
        const IEnrollExt& e = u->Enrolls[0];
        QCOMPARE(e.EnrollKinds, (1 << 0) | (1 << 3) | (1 << 10) | (1 << 11));
        ByteVector both = pattern(0, FingerprintTemplateSize);
        const ByteVector third = pattern(3, FingerprintTemplateSize);
        both.insert(both.end(), third.begin(), third.end());
        QCOMPARE(e.FingerprintData, both);
        QCOMPARE(e.Password, QStringLiteral("1234"));
        QCOMPARE(e.CardNumber, QStringLiteral("99887766"));
        QCOMPARE(u->UserName, QStringLiteral("AHMET"));
        const QJsonObject original = userIn(state(), "42");

        QVERIFY(
            connection_.SetDeviceData(14, prop_, device_, TDeviceTools::EnrollNumberToBytes("0")));
        QVERIFY(state()["users"].toArray().isEmpty());
        QVERIFY(connection_.SetUserData(1, prop_, *u, data));
        const QJsonObject restored = userIn(state(), "42");
        // The restored user is looked up by number, so finding it also shows the enroll number
        // survived.
        for (const char* key : {"name", "privilege", "enabled", "password", "card", "fingerprints"})
            QCOMPARE(restored[key], original[key]);
    }

    // A refused read must leave the user object as the caller filled it.
    void unknownUserReadsAreRefused() {
        UserPtr u = userNumbered("99");
        u->UserName = QStringLiteral("kept");
        ByteVector data = NewByteVector(6);
        QVERIFY(!connection_.GetUserData(1, prop_, *u, data));
        QCOMPARE(u->UserName, QStringLiteral("kept"));
    }

    // Code 7 reads one enrollment, with the action in extraProperty: 0 a fingerprint, 3 the
    // password and 6 the card. Action 4 belongs to the write rows and is refused as a read. Slot 5
    // is not enrolled and slot 10 is refused too.
    void enrollmentReads_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("finger");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("value");
        QTest::newRow("fingerprint 3")
            << 0 << "42" << 3 << true << hex(pattern(3, FingerprintTemplateSize));
        QTest::newRow("fingerprint not enrolled") << 0 << "42" << 5 << false << "";
        QTest::newRow("finger 10") << 0 << "42" << 10 << false << "";
        QTest::newRow("password") << 3 << "42" << 0 << true << "1234";
        QTest::newRow("no password") << 3 << "7" << 0 << false << "";
        QTest::newRow("card") << 6 << "42" << 0 << true << "99887766";
        QTest::newRow("card of an unknown user") << 6 << "99" << 0 << false << "";
        QTest::newRow("a write action as a read") << 4 << "42" << 0 << false << "";
    }
    void enrollmentReads() {
        QFETCH(int, action);
        QFETCH(QString, number);
        QFETCH(int, finger);
        QFETCH(bool, ok);
        QFETCH(QString, value);
        ByteVector p = TDeviceTools::ValueToBytes(QString::number(action), 3);
        UserPtr u = userNumbered(number);
        // Here EnrollKinds holds the slot index, not a bit mask.
        u->Enrolls[0].EnrollKinds = finger;
        // A single template of room is made ready for the fingerprint answer.
        u->Enrolls[0].FingerprintData = NewByteVector(FingerprintTemplateSize);
        ByteVector data = NewByteVector(6);
        QCOMPARE(connection_.GetUserData(7, p, *u, data), ok);
        if (!ok)
            return;
        const IEnrollExt& e = u->Enrolls[0];
        QCOMPARE(action == 0   ? hex(e.FingerprintData)
                 : action == 3 ? e.Password
                               : e.CardNumber,
                 value);
    }

    // Code 7 writes: 1 a fingerprint, 2 clears one, 4 the password, 5 clears it, 7 the card and 8
    // clears it. Writes for unknown numbers create the user, but clearing a card of one is
    // refused. An empty password is refused.
    void enrollmentWrites_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("finger");
        QTest::addColumn<int>("dataSize");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("fingers");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("card");
        // Sizes are counted in 498-byte steps. Slot 5 fits in 6 * 498 bytes, while slot 9 needs 10
        // steps and does not fit in one.
        QTest::newRow("write finger 5") << 1 << "42" << 5 << 6 * 498 << "" << true << "0,3,5"
                                        << "1234"
                                        << "99887766";
        QTest::newRow("write finger 9, buffer too short")
            << 1 << "42" << 9 << 498 << "" << false << "0,3"
            << "1234"
            << "99887766";
        QTest::newRow("write finger of a new user") << 1 << "500" << 0 << 498 << "" << true << "0"
                                                    << ""
                                                    << "";
        QTest::newRow("clear finger 0") << 2 << "42" << 0 << 498 << "" << true << "3"
                                        << "1234"
                                        << "99887766";
        QTest::newRow("write password") << 4 << "42" << 0 << 0 << "555" << true << "0,3"
                                        << "555"
                                        << "99887766";
        QTest::newRow("write password of a new user") << 4 << "123" << 0 << 0 << "1" << true << ""
                                                      << "1"
                                                      << "";
        QTest::newRow("write empty password") << 4 << "42" << 0 << 0 << "" << false << "0,3"
                                              << "1234"
                                              << "99887766";
        QTest::newRow("clear password") << 5 << "42" << 0 << 0 << "" << true << "0,3"
                                        << ""
                                        << "99887766";
        QTest::newRow("write card") << 7 << "42" << 0 << 0 << "1" << true << "0,3"
                                    << "1234"
                                    << "1";
        QTest::newRow("write card of a new user") << 7 << "600" << 0 << 0 << "77" << true << ""
                                                  << ""
                                                  << "77";
        QTest::newRow("clear card") << 8 << "42" << 0 << 0 << "" << true << "0,3"
                                    << "1234"
                                    << "";
        QTest::newRow("clear card of an unknown user") << 8 << "99" << 0 << 0 << "" << false << ""
                                                       << ""
                                                       << "";
    }
    void enrollmentWrites() {
        QFETCH(int, action);
        QFETCH(QString, number);
        QFETCH(int, finger);
        QFETCH(int, dataSize);
        QFETCH(QString, value);
        QFETCH(bool, ok);
        QFETCH(QString, fingers);
        QFETCH(QString, password);
        QFETCH(QString, card);
        ByteVector p = TDeviceTools::ValueToBytes(QString::number(action), 3);
        UserPtr u = userNumbered(number);
        IEnrollExt& e = u->Enrolls[0];
        e.EnrollKinds = finger;
        e.FingerprintData = NewByteVector(dataSize);
        // The distinct template goes at the slot's offset only when the buffer holds that slot.
        // For slot 5 that offset is 5 templates in.
        if (action == 1 && dataSize >= (finger + 1) * FingerprintTemplateSize)
            CopyBytes(pattern(7, FingerprintTemplateSize), 0, e.FingerprintData,
                      finger * FingerprintTemplateSize, FingerprintTemplateSize);
        // Password and card both take the value, since the action decides which is sent.
        e.Password = value;
        e.CardNumber = value;
        ByteVector data = NewByteVector(6);
        QCOMPARE(connection_.SetUserData(7, p, *u, data), ok);
        // An unknown user gives an empty object here, so the expected slots, password and card are
        // empty strings.
        const QJsonObject stored = userIn(state(), number);
        QCOMPARE(fingerSlots(stored), fingers);
        QCOMPARE(stored["password"].toString(), password);
        QCOMPARE(stored["card"].toString(), card);
        // A written fingerprint must be stored under its slot key exactly as placed at its offset.
        if (ok && action == 1)
            QCOMPARE(stored["fingerprints"][QString::number(finger)].toString(),
                     hex(pattern(7, FingerprintTemplateSize)));
    }
};

// Both instances always run. Their results are OR'd, so the exit code is nonzero if either run
// fails.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestDeviceCodes inMemory(false);
    TestDeviceCodes overPty(true);
    return QTest::qExec(&inMemory, argc, argv) | QTest::qExec(&overPty, argc, argv);
}

#include "test_device_codes.moc"
