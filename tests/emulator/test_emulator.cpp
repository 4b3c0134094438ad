// The emulator itself: its state file, faults given in the state file, generated records and
// how it copes with noise, stalled peers and commands before a log-in, spoken to with raw frames
// (in memory; the program itself over loopback TCP).
#include "device_session.h"
#include "emulator_device.h"
#include "emulator_link.h"
#include "emulator_process.h"
#include "frame.h"
#include "framed_link.h"
#include "kept_answer.h"
#include "norvi_control.h"
#include "protocol_codes.h"
#include "sdk.h"
#include "terminal_state.h"
#include "transport.h"
#include "wire_codec.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <tuple>

namespace {

// Sends bytes and reads one answer frame.
frame::Frame ask(FramedLink& link, const ByteVector& bytes) {
    link.send(bytes.data(), bytes.size());
    return link.readFrame();
}

ByteVector request(std::uint8_t command, std::uint16_t sequence, const ByteVector& payload) {
    frame::Frame f;
    f.command = command;
    f.device = 1;
    f.sequence = sequence;
    f.payload = payload;
    return frame::encode(f);
}

} // namespace

class TestEmulator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void faultsFromTheStateFile_data() {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<bool>("statusAccepted");
        QTest::newRow("none") << QJsonObject{} << true << true;
        QTest::newRow("refuse one")
            << QJsonObject{{"refuse", "set_device_data:16"}} << true << false;
        QTest::newRow("refuse a list")
            << QJsonObject{{"refuse", QJsonArray{"get_device_data:10", "set_device_data"}}} << true
            << false;
        QTest::newRow("refuse log-in") << QJsonObject{{"refuse", "login"}} << false << false;
        QTest::newRow("cut the log-in answer")
            << QJsonObject{{"close_after_bytes", 10}, {"close_on", "login"}} << false << false;
    }
    void faultsFromTheStateFile() {
        QFETCH(QJsonObject, faults);
        QFETCH(bool, connects);
        QFETCH(bool, statusAccepted);
        QJsonObject state = EmulatorProcess::defaultState();
        state["faults"] = faults;
        EmulatorLink emulator;
        QVERIFY2(emulator.start(state), qPrintable(emulator.errorText()));
        IDevice d = memoryDevice();
        TDeviceConnection c;
        QCOMPARE(c.OpenConnection(d, emulator.connect()) > 0, connects);
        if (!connects)
            return;
        ByteVector prop = NewByteVector(2);
        QCOMPARE(c.SetDeviceData(16, prop, d, TDeviceTools::ValueToBytes("1", 3)), statusAccepted);
    }

    void badStateFilesAreReported_data() {
        QTest::addColumn<QJsonObject>("state");
        QJsonObject badClock = EmulatorProcess::defaultState();
        badClock["clock"] = "05.03.2024 09:07";
        QTest::newRow("clock in another format") << badClock;
        // A fault of the wrong form would quietly test nothing.
        const std::pair<const char*, QJsonObject> faults[] = {
            {"every_date as text", {{"every_date", "yes"}}},
            {"trickle_ms as text", {{"trickle_ms", "fast"}}},
            {"negative delay", {{"delay_ms", -1}}},
            {"fraction of bytes", {{"close_after_bytes", 2.5}}},
            {"trickle as a number", {{"trickle", 5}}},
            {"refuse list with a number", {{"refuse", QJsonArray{"login", 3}}}},
            {"no such fault", {{"refuse_all", true}}}};
        for (const auto& [name, fault] : faults) {
            QJsonObject state = EmulatorProcess::defaultState();
            state["faults"] = fault;
            QTest::newRow(name) << state;
        }
    }
    void badStateFilesAreReported() {
        QFETCH(QJsonObject, state);
        EmulatorLink emulator;
        QVERIFY(!emulator.start(state));
    }

    void stateFileKeepsUnknownKeysAndIsRewrittenWhole() {
        QJsonObject state = EmulatorProcess::defaultState();
        state["site"] = "Fabrika 2";
        state["records"] = QJsonArray{QJsonObject{{"enroll_number", "1"},
                                                  {"time", "2024-01-02 08:00:00"},
                                                  {"terminal_number", 1},
                                                  {"state_code", 0}}};
        EmulatorLink emulator;
        QVERIFY2(emulator.start(state), qPrintable(emulator.errorText()));
        IDevice d = memoryDevice();
        TDeviceConnection c;
        QVERIFY(c.OpenConnection(d, emulator.connect()) > 0);
        ByteVector prop = NewByteVector(2);
        QVERIFY(c.SetDeviceData(13, prop, d, NewByteVector(6)));
        // The change is folded into the file, written whole, when the link ends.
        c.CloseConnection();
        QTRY_COMPARE(QFileInfo(emulator.statePath() + ".journal").size(), 0);
        QFile file(emulator.statePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(saved["site"].toString(), QStringLiteral("Fabrika 2"));
        QVERIFY(saved["records"].toArray().isEmpty());
        QCOMPARE(saved["clock"].toString(), QStringLiteral("2024-03-05 09:07:00"));
        QCOMPARE(saved["bells"].toString().size(), 2 * 192);
    }

    // Saves reuse the text of unchanged users: each save must still show every user as they
    // are after the last answered change, also when one user changes twice in a row.
    void everySaveShowsTheLatestUsers_data() {
        QTest::addColumn<QStringList>("changes"); // "number=name", applied in order
        QTest::newRow("one change") << QStringList{"2=ZEHRA"};
        QTest::newRow("same user twice") << QStringList{"2=ZEHRA", "2=ZEYNEP"};
        QTest::newRow("back to the saved name") << QStringList{"2=ZEHRA", "2=B"};
        QTest::newRow("first and last") << QStringList{"1=AHMET", "3=CEM", "1=ALİ"};
    }
    void everySaveShowsTheLatestUsers() {
        QFETCH(QStringList, changes);
        QJsonObject state = EmulatorProcess::defaultState();
        QJsonArray users;
        for (const char* number : {"1", "2", "3"})
            users.append(QJsonObject{{"enroll_number", number},
                                     {"name", QString::number(*number - '1' + 10, 16).toUpper()}});
        state["users"] = users;
        EmulatorLink emulator;
        QVERIFY2(emulator.start(state), qPrintable(emulator.errorText()));
        IDevice d = memoryDevice();
        TDeviceConnection c;
        QVERIFY(c.OpenConnection(d, emulator.connect()) > 0);
        QMap<QString, QString> expected{{"1", "A"}, {"2", "B"}, {"3", "C"}};
        for (const QString& change : changes) {
            const QStringList parts = change.split('=');
            UserPtr u = CoUserExt();
            u->EnrollNumber = parts[0];
            u->Enrolls[0].EnrollNumber = parts[0];
            u->UserName = parts[1];
            ByteVector prop = NewByteVector(2);
            ByteVector data = NewByteVector(6);
            QVERIFY(c.SetUserData(0, prop, *u, data));
            expected[parts[0]] = parts[1];
            QMap<QString, QString> saved;
            for (const QJsonValue v : emulator.state()["users"].toArray())
                saved[v["enroll_number"].toString()] = v["name"].toString();
            QCOMPARE(saved, expected);
        }
    }

    void generatedRecordsAreSavedSortedByTime() {
        EmulatorLink emulator;
        EmulatorOptions options;
        options.arguments = QStringList{"--generate-records", "3000"};
        QVERIFY2(emulator.start(EmulatorProcess::defaultState(), options),
                 qPrintable(emulator.errorText()));
        const QJsonArray records = emulator.state()["records"].toArray();
        QCOMPARE(records.size(), 3000);
        QStringList times;
        for (const QJsonValue r : records)
            times << r["time"].toString();
        QStringList sorted = times;
        sorted.sort();
        QCOMPARE(times, sorted);

        // Later saves keep them (a large record list is written from its kept text).
        IDevice d = memoryDevice();
        TDeviceConnection c;
        QVERIFY(c.OpenConnection(d, emulator.connect()) > 0);
        ByteVector prop = NewByteVector(2);
        QVERIFY(c.SetDeviceData(16, prop, d, TDeviceTools::ValueToBytes("1", 3)));
        QJsonObject saved = emulator.state();
        QCOMPARE(saved["comm_status"].toInt(), 1);
        QCOMPARE(saved["records"].toArray(), records);
        QVERIFY(c.SetDeviceData(13, prop, d, NewByteVector(6)));
        QVERIFY(c.SetDeviceData(16, prop, d, TDeviceTools::ValueToBytes("0", 3)));
        saved = emulator.state();
        QVERIFY(saved["records"].toArray().isEmpty());
        QCOMPARE(saved["comm_status"].toInt(), 0);
    }

    // Changes go into the journal while the link is open and into the state file alone when
    // the link ends, when the emulator is ended, and at the next start after a kill.
    void journalFoldedIntoTheStateFile_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("link closed") << "close";
        QTest::newRow("emulator ended") << "terminate";
        QTest::newRow("emulator killed, started again") << "kill";
    }
    void journalFoldedIntoTheStateFile() {
        QFETCH(QString, end);
        QJsonObject state = EmulatorProcess::defaultState();
        state["users"] =
            QJsonArray{QJsonObject{{"enroll_number", "1"}, {"name", "A"}},
                       QJsonObject{{"enroll_number", "2"}, {"name", "B"}, {"privilege", 3}}};
        state["records"] = QJsonArray{QJsonObject{{"enroll_number", "1"},
                                                  {"time", "2024-01-02 08:00:00"},
                                                  {"terminal_number", 1},
                                                  {"state_code", 0}}};
        EmulatorProcess emulator;
        QVERIFY2(emulator.start(state), qPrintable(emulator.errorText()));
        IDevice d = tcpDevice(emulator);
        auto c = std::make_unique<TDeviceConnection>();
        QVERIFY(connectDevice(*c, d) > 0);
        ByteVector prop = NewByteVector(2);
        QVERIFY(c->SetDeviceData(16, prop, d, TDeviceTools::ValueToBytes("1", 3)));
        QVERIFY(c->SetDeviceData(13, prop, d, NewByteVector(6)));
        QVERIFY(c->SetDeviceData(14, prop, d, TDeviceTools::EnrollNumberToBytes("1")));
        for (const char* number : {"2", "3"}) {
            UserPtr u = CoUserExt();
            u->EnrollNumber = number;
            u->Enrolls[0].EnrollNumber = number;
            u->Enrolls[0].CardNumber = QStringLiteral("77") + number;
            ByteVector cardProp = TDeviceTools::ValueToBytes("7", 3);
            ByteVector data = NewByteVector(6);
            QVERIFY(c->SetUserData(7, cardProp, *u, data));
        }
        auto check = [](const QJsonObject& saved) {
            QCOMPARE(saved["comm_status"].toInt(), 1);
            QVERIFY(saved["records"].toArray().isEmpty());
            // A card written to a known user changes that card alone.
            QMap<QString, QString> cards;
            QMap<QString, QString> names;
            for (const QJsonValue v : saved["users"].toArray()) {
                cards[v["enroll_number"].toString()] = v["card"].toString();
                names[v["enroll_number"].toString()] =
                    v["name"].toString() + QString::number(v["privilege"].toInt(1));
            }
            QCOMPARE(cards, (QMap<QString, QString>{{"2", "772"}, {"3", "773"}}));
            QCOMPARE(names, (QMap<QString, QString>{{"2", "B3"}, {"3", "1"}}));
        };
        check(emulator.state()); // with the journal, after every answer
        if (end == QLatin1String("close")) {
            c.reset();
            QTRY_VERIFY(QFileInfo(emulator.statePath() + ".journal").size() == 0);
        } else if (end == QLatin1String("terminate")) {
            emulator.stop();
        } else {
            ::kill(static_cast<pid_t>(emulator.processId()), SIGKILL);
            emulator.stop();
            QVERIFY(QFileInfo(emulator.statePath() + ".journal").size() > 0);
            QVERIFY2(emulator.resume(), qPrintable(emulator.errorText()));
        }
        QFile file(emulator.statePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        check(QJsonDocument::fromJson(file.readAll()).object()); // the state file alone
        QCOMPARE(QFileInfo(emulator.statePath() + ".journal").size(), 0);
    }

    // A user's every field comes back from the journal and from the state file as it was
    // stored, whatever characters its texts hold.
    void userTextsSurviveJournalAndFold_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("Turkish") << QStringLiteral("Çağrı Öztürk İĞÜŞ ığüşöç");
        QTest::newRow("quotes and backslashes") << QStringLiteral("a\"b\\c\\\"\"");
        QTest::newRow("control characters") << QStringLiteral("a\nb\rc\td\u0001e\u001f\u007f");
        QTest::newRow("beyond the BMP") << QStringLiteral("kart \U0001F4B3 / </script>");
    }
    void userTextsSurviveJournalAndFold() {
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath("state.json");
        QString error;
        QVERIFY2(writeStartState(path, EmulatorProcess::defaultState(), error), qPrintable(error));
        TerminalState stored;
        QVERIFY2(stored.load(path), qPrintable(stored.errorText()));
        EmulatedUser& added = stored.addUser(QStringLiteral("12") + text);
        added.extraInfo = text;
        added.password = text;
        added.validPeriodOn = true;
        added.validFrom = QDateTime(QDate(2024, 2, 29), QTime(7, 30));
        added.validTo = QDateTime(QDate(2031, 12, 31), QTime(23, 59, 59));
        added.fingerprints[0] = ByteVector(FingerprintTemplateSize, 0x5a);
        added.fingerprints[9] = ByteVector(FingerprintTemplateSize, 0xa5);
        QVERIFY(stored.save()); // the whole user
        EmulatedUser& user = stored.users.back();
        const std::tuple<UserField, QString*> fields[] = {{UserField::Name, &user.name},
                                                          {UserField::Card, &user.card}};
        for (const auto& [field, value] : fields) {
            *value = text + QStringLiteral("!");
            stored.userChanged(user.enrollNumber, field);
            QVERIFY(stored.save()); // that field alone
        }
        user.privilege = 3;
        stored.userChanged(user.enrollNumber, UserField::Privilege);
        QVERIFY(stored.save());
        for (const char* from : {"journal", "state file"}) {
            TerminalState read; // folds what it read, so the second round reads the file alone
            QVERIFY2(read.load(path), qPrintable(read.errorText()));
            QVERIFY2(read.users.size() == 1 && read.users.front() == user, from);
        }
    }

    // A kept answer framed once and patched per request sends the very bytes that framing it
    // afresh gives, for every request and size.
    void keptAnswerFramesEqualFreshOnes_data() {
        QTest::addColumn<int>("size");
        for (const int size : {0, 1, 63, 64, 65, 64 * 3 + 17})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void keptAnswerFramesEqualFreshOnes() {
        QFETCH(int, size);
        const std::size_t piece = 64;
        ByteVector payload(static_cast<std::size_t>(size));
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<std::uint8_t>(i * 7 + 3);
        KeptAnswer kept(payload, piece);
        for (const auto& [command, device, sequence] :
             {std::tuple<std::uint8_t, std::uint32_t, std::uint16_t>{0x10, 1, 1},
              {0x10, 1, 2},
              {0x10, 77777, 65535},
              {0x20, 3, 0}}) {
            ByteVector fresh;
            if (payload.size() <= piece) {
                frame::encodeInto(fresh, command, frame::Ok, device, sequence, payload.data(),
                                  payload.size());
            } else {
                for (std::size_t at = 0; at < payload.size(); at += piece) {
                    const std::size_t n = std::min(piece, payload.size() - at);
                    ByteVector body;
                    wire::Writer(body).u32(static_cast<std::uint32_t>(payload.size()));
                    body.insert(body.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
                                payload.begin() + static_cast<std::ptrdiff_t>(at + n));
                    frame::encodeInto(fresh, command, frame::Chunk, device, sequence, body.data(),
                                      body.size());
                }
            }
            QCOMPARE(kept.framesFor(command, device, sequence), fresh);
        }
    }

    void noiseIsSkippedAndCommandsWaitForTheLogIn() {
        EmulatorProcess emulator;
        QVERIFY2(emulator.start(), qPrintable(emulator.errorText()));
        FramedLink link(openTcpTransport(QStringLiteral("127.0.0.1"), emulator.port(), 2000), 2000);
        // A command before the log-in.
        frame::Frame f = ask(link, request(frame::GetDeviceData, 1, {10, 0, 0}));
        QCOMPARE(f.status, std::uint8_t(frame::NotLoggedIn));
        QCOMPARE(f.sequence, std::uint16_t(1));
        // Line noise and a damaged frame, then a log-in: only the log-in is answered.
        ByteVector bytes = {0x00, 0xFF, 0x53, 0x00};
        ByteVector damaged = request(frame::Login, 2, {'0'});
        damaged.back() ^= 1;
        bytes.insert(bytes.end(), damaged.begin(), damaged.end());
        const ByteVector login = request(frame::Login, 3, {'0'});
        bytes.insert(bytes.end(), login.begin(), login.end());
        f = ask(link, bytes);
        QCOMPARE(f.sequence, std::uint16_t(3));
        QCOMPARE(f.status, std::uint8_t(frame::Ok));
        // An unknown command and an unreadable request.
        QCOMPARE(ask(link, request(0x7E, 4, {})).status, std::uint8_t(frame::UnknownCommand));
        QCOMPARE(ask(link, request(frame::GetDeviceData, 5, {10, 9})).status,
                 std::uint8_t(frame::BadRequest));
    }

    // A stop ends an answer that a pseudo-terminal's client never reads (a line cannot be shut
    // down like a socket): the emulator ends at once instead of after its write limit.
    void aStopEndsAnAnswerNobodyReads() {
        EmulatorProcess emulator;
        EmulatorOptions options;
        options.pty = true;
        options.arguments = QStringList{"--generate-records", "100000"};
        QVERIFY2(emulator.start(EmulatorProcess::defaultState(), options),
                 qPrintable(emulator.errorText()));
        FramedLink link(openSerialTransport(emulator.ptyPath(), 9600), 5000);
        QCOMPARE(ask(link, request(frame::Login, 1, {'0'})).status, std::uint8_t(frame::Ok));
        const ByteVector records =
            request(frame::GetDeviceData, 2,
                    wire::encodeDeviceRequest(13, NewByteVector(2), {10, 1, 1, 99, 12, 31}));
        link.send(records.data(), records.size());
        QTest::qWait(300); // the answer fills the line, and its writer waits for room
        QVERIFY(emulator.stop());
    }

    void aStalledPeerIsDropped() {
        EmulatorLink emulator;
        EmulatorOptions options;
        options.arguments = QStringList{"--stall-timeout", "200"};
        QVERIFY2(emulator.start(EmulatorProcess::defaultState(), options),
                 qPrintable(emulator.errorText()));
        FramedLink link(emulator.connect(), 5000);
        // A whole log-in is answered; then only the first half of the next request comes.
        QCOMPARE(ask(link, request(frame::Login, 1, {'0'})).status, std::uint8_t(frame::Ok));
        const ByteVector half = request(frame::GetDeviceData, 2, {10, 0, 0});
        link.send(half.data(), half.size() / 2);
        // The terminal gives up the link: the read ends long before the client's own limit.
        try {
            link.readFrame();
            QFAIL("the stalled link was kept");
        } catch (const DeviceError& e) {
            QCOMPARE(int(e.kind()), int(DeviceError::Kind::Io));
        }
    }

    // Stopping the emulator ends a fault's pause and an answer sent byte by byte at once: the
    // conversation closes its link instead of holding the stop up for the whole pause.
    void aStopEndsAFaultsPause_data() {
        QTest::addColumn<QJsonObject>("faults");
        QTest::newRow("delay before the answer") << QJsonObject{{"delay_ms", 600000}};
        QTest::newRow("answer trickled") << QJsonObject{{"trickle", "*"}, {"trickle_ms", 600000}};
    }
    void aStopEndsAFaultsPause() {
        QFETCH(QJsonObject, faults);
        QJsonObject state = EmulatorProcess::defaultState();
        state.insert("faults", faults);
        EmulatorLink emulator;
        QVERIFY2(emulator.start(state), qPrintable(emulator.errorText()));
        FramedLink link(emulator.connect(), 600000);
        const ByteVector login = request(frame::Login, 1, {'0'});
        link.send(login.data(), login.size());
        // The conversation has the request once the link's thread is in the pause; the stop
        // then closes the link long before the pause would end.
        emulator.stop();
        QVERIFY_THROWS_EXCEPTION(DeviceError, link.readFrame());
    }

    // The control family's unlink carries nothing: a payload makes it a bad request that leaves
    // the link as it was.
    void controlUnlinkWithAPayloadIsABadRequest() {
        EmulatorLink emulator;
        EmulatorOptions options;
        options.family = QStringLiteral("control");
        QVERIFY2(emulator.start(EmulatorProcess::defaultState(), options),
                 qPrintable(emulator.errorText()));
        FramedLink link(emulator.connect(), 2000);
        QCOMPARE(ask(link, request(control::CmdLink, 1, {0, 0, 0, 0})).status,
                 std::uint8_t(frame::Ok));
        QCOMPARE(ask(link, request(control::CmdUnlink, 2, {0})).status,
                 std::uint8_t(frame::BadRequest));
        // Still linked: write mode is granted.
        QCOMPARE(ask(link, request(control::CmdSetEnabled, 3, {0, 0, 0, 0})).status,
                 std::uint8_t(frame::Ok));
        QCOMPARE(ask(link, request(control::CmdUnlink, 4, {})).status, std::uint8_t(frame::Ok));
    }

    // Each emulated terminal has a serial of its own, the same across restarts; the state file
    // or --serial names it.
    void serialNumbers() {
        const auto serialOf = [](EmulatorLink& emulator) {
            IDevice d = memoryDevice();
            TDeviceConnection c;
            TerminalInfo info;
            if (c.OpenConnection(d, emulator.connect()) <= 0 || !c.GetTerminalInfo(d, info))
                return QString();
            return info.serial.value_or(QStringLiteral("(unknown)"));
        };
        EmulatorLink first, second;
        QVERIFY2(first.start(), qPrintable(first.errorText()));
        QVERIFY2(second.start(), qPrintable(second.errorText()));
        const QString serial = serialOf(first);
        QVERIFY2(serial.startsWith("EM") && serial.size() == 10, qPrintable(serial));
        QVERIFY(serialOf(second) != serial);
        QVERIFY(first.start());
        QCOMPARE(serialOf(first), serial);
        EmulatorOptions options;
        options.arguments = QStringList{"--serial", "SV-9"};
        QVERIFY(first.start(EmulatorProcess::defaultState(), options));
        QCOMPARE(serialOf(first), QStringLiteral("SV-9"));
        QJsonObject named = EmulatorProcess::defaultState();
        named["serial"] = "SV-10";
        QVERIFY(first.start(named));
        QCOMPARE(serialOf(first), QStringLiteral("SV-10"));
    }

    // Positions only grow: records of a state file without positions take them in time order
    // after those given; a clear keeps the next position, in the state file too, so records made
    // later (added before a restart, as tests do) never take a position given out before.
    void positionsOnlyGrow() {
        EmulatorProcess emulator;
        QJsonObject state = EmulatorProcess::defaultState();
        state["records"] = QJsonArray{
            QJsonObject{{"enroll_number", "2"}, {"time", "2024-03-05 09:00:00"}},
            QJsonObject{{"enroll_number", "1"}, {"time", "2024-03-05 08:00:00"}},
            QJsonObject{{"enroll_number", "9"}, {"time", "2024-03-01 08:00:00"}, {"position", 7}}};
        QVERIFY2(emulator.start(state), qPrintable(emulator.errorText()));
        const auto numbers = [&emulator] {
            QStringList out;
            for (const QJsonValue r : emulator.state()["records"].toArray())
                out << r["enroll_number"].toString() + "@" +
                           QString::number(r["position"].toInteger());
            return out;
        };
        QCOMPARE(numbers(), (QStringList{"9@7", "1@8", "2@9"}));
        QCOMPARE(emulator.state()["next_position"].toInteger(), 10);
        IDevice d = tcpDevice(emulator);
        TDeviceConnection c;
        QVERIFY(connectDevice(c, d) > 0);
        ByteVector selector{device_data::ByDates, 0};
        QVERIFY(c.SetDeviceData(device_data::Records, selector, d, {}));
        QCOMPARE(emulator.state()["next_position"].toInteger(), 10); // from the journal
        c.CloseConnection();
        QVERIFY(emulator.stop());
        QJsonObject later = emulator.state();
        QCOMPARE(later["next_position"].toInteger(), 10);
        later["records"] =
            QJsonArray{QJsonObject{{"enroll_number", "3"}, {"time", "2024-02-01 08:00:00"}}};
        QVERIFY(emulator.start(later));
        QCOMPARE(numbers(), QStringList{"3@10"});
        TerminalInfo info;
        d = tcpDevice(emulator);
        QVERIFY(connectDevice(c, d) > 0);
        QVERIFY(c.GetTerminalInfo(d, info));
        QCOMPARE(info.lastPosition, std::optional<qint64>(10));
        QCOMPARE(info.records.count, std::optional<qint64>(1));
    }

    // The control family tells what it keeps: users, cards, passwords; the rest is unknown.
    void controlFamilyInformation() {
        QJsonObject state = EmulatorProcess::defaultState();
        state["serial"] = "NV-1";
        state["users"] =
            QJsonArray{QJsonObject{{"enroll_number", "7"}}, QJsonObject{{"enroll_number", "8"}}};
        state["credentials"] =
            QJsonArray{QJsonObject{{"enroll_number", 7}, {"backup_number", 11}, {"value", 555}},
                       QJsonObject{{"enroll_number", 7}, {"backup_number", 15}, {"value", 0x21}},
                       QJsonObject{{"enroll_number", 8}, {"backup_number", 11}, {"value", 556}}};
        EmulatorLink emulator;
        EmulatorOptions options;
        options.family = QStringLiteral("control");
        QVERIFY2(emulator.start(state, options), qPrintable(emulator.errorText()));
        TNorviControl control;
        QVERIFY(control.OpenLink(1, emulator.connect(), 0));
        TerminalInfo info;
        QVERIFY(control.GetTerminalInfo(1, info));
        TerminalInfo expected;
        expected.serial = QStringLiteral("NV-1");
        expected.model = QStringLiteral("SVR100");
        expected.firmware = QStringLiteral("terminal-emulator");
        expected.users = {2, 10000};
        expected.cards = {2, 10000};
        expected.passwords = {1, 10000};
        QCOMPARE(info, expected);
        // Another machine number is refused as for every call.
        QVERIFY(!control.GetTerminalInfo(2, info));
        qint32 code = 0;
        QVERIFY(control.ReadLastError(code));
        QCOMPARE(code, control::ErrWrongMachine);
        QCOMPARE(info, expected);
    }

    // Requests sent before their answers came are answered in turn, each with the sequence
    // number it carried (whatever it is) and whatever its status byte said.
    void requestsQueuedAreAnsweredInTurn() {
        EmulatorLink emulator;
        EmulatorOptions options;
        options.arguments = QStringList{"--latency", "10"};
        QVERIFY2(emulator.start(EmulatorProcess::defaultState(), options),
                 qPrintable(emulator.errorText()));
        FramedLink link(emulator.connect(), 2000);
        frame::Frame status;
        status.command = frame::GetDeviceData;
        status.status = 0xEE;
        status.device = 1;
        status.sequence = 7;
        status.payload = wire::encodeDeviceRequest(device_data::CommStatus, {}, {});
        ByteVector requests = request(frame::Login, 9, {'0'});
        for (const std::uint16_t sequence : {7, 7, 3}) {
            status.sequence = sequence;
            const ByteVector bytes = frame::encode(status);
            requests.insert(requests.end(), bytes.begin(), bytes.end());
        }
        link.send(requests.data(), requests.size());
        QCOMPARE(link.readFrame().sequence, std::uint16_t(9));
        for (const std::uint16_t sequence : {7, 7, 3}) {
            const frame::Frame answer = link.readFrame();
            QCOMPARE(answer.sequence, sequence);
            QCOMPARE(answer.status, std::uint8_t(frame::Ok));
            QCOMPARE(answer.payload, TDeviceTools::ValueToBytes("0", 3));
        }
    }

    void communicationStatusTakesOnlyBusyAndIdle_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("idle") << "0" << true;
        QTest::newRow("busy") << "1" << true;
        QTest::newRow("2") << "2" << false;
        QTest::newRow("-1") << "-1" << false;
    }
    void communicationStatusTakesOnlyBusyAndIdle() {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        EmulatorLink emulator;
        QVERIFY2(emulator.start(), qPrintable(emulator.errorText()));
        IDevice d = memoryDevice();
        TDeviceConnection c;
        QVERIFY(c.OpenConnection(d, emulator.connect()) > 0);
        ByteVector prop = NewByteVector(2);
        QCOMPARE(
            c.SetDeviceData(device_data::CommStatus, prop, d, TDeviceTools::ValueToBytes(value, 3)),
            accepted);
        QCOMPARE(emulator.state()["comm_status"].toInt(), accepted ? value.toInt() : 0);
    }
};

QTEST_GUILESS_MAIN(TestEmulator)
#include "test_emulator.moc"
