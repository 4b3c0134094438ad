// The protocol client against the emulated terminal over in-memory links; the TCP/IP transport
// against the emulator program.
#include "device_session.h"
#include "emulator_device.h"
#include "emulator_link.h"
#include "sdk.h"
#include "wire_codec.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>
#include <cerrno>
#include <cstring>

namespace {

// A record without a position. The terminal and state code default to 1 and 0.
QJsonObject record(const QString& number, const QString& time, int terminal = 1, int state = 0) {
    return {{"enroll_number", number},
            {"time", time},
            {"terminal_number", terminal},
            {"state_code", state}};
}

// Six bytes, each year less 2000. For example, (2010, 1, 1, 2011, 3, 5) gives {10, 1, 1, 11, 3,
// 5}.
ByteVector dateRange(int y1, int m1, int d1, int y2, int m2, int d2) {
    return {static_cast<std::uint8_t>(y1 - 2000), static_cast<std::uint8_t>(m1),
            static_cast<std::uint8_t>(d1),        static_cast<std::uint8_t>(y2 - 2000),
            static_cast<std::uint8_t>(m2),        static_cast<std::uint8_t>(d2)};
}

} // namespace

class TestDeviceLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only device 1 with password "0" may log in. A wrong number, a wrong password and an empty
    // password are each rejected.
    void logIn_data() {
        QTest::addColumn<int>("deviceNumber");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("connected");
        QTest::newRow("right") << 1 << "0" << true;
        QTest::newRow("wrong password") << 1 << "1" << false;
        QTest::newRow("wrong device number") << 2 << "0" << false;
        QTest::newRow("empty password") << 1 << "" << false;
    }
    // Each row starts its own emulator. Both the open result and IsOpen() must match the expected
    // outcome.
    void logIn() {
        QFETCH(int, deviceNumber);
        QFETCH(QString, password);
        QFETCH(bool, connected);
        EmulatorLink emulator;
        QVERIFY2(emulator.start(), qPrintable(emulator.errorText()));
        IDevice d = memoryDevice();
        d.DeviceNumber = deviceNumber;
        d.Password = password;
        TDeviceConnection c;
        QCOMPARE(c.OpenConnection(d, emulator.connect()), connected);
        QCOMPARE(c.IsOpen(), connected);
    }

    // The range keeps 123 at 08:30:05 and 0042 at 08:30:04 on 2011-03-05, and drops the 2009 and
    // 2011-03-06 records. The answer is in time order, so 0042 comes first although it was added
    // later. Its leading zeros, terminal and state code survive.
    void recordsReadInRangeAndCleared() {
        QJsonObject state = EmulatorProcess::defaultState();
        state["records"] = QJsonArray{
            record("123", "2011-03-05 08:30:05"), record("7", "2009-12-31 23:59:59"),
            record("0042", "2011-03-05 08:30:04", 3, 9), record("5", "2011-03-06 00:00:00")};
        LinkedClient link;
        QVERIFY2(link.open(state), qPrintable(link.emulator.errorText()));
        auto& [emulator, d, c] = link;
        ByteVector prop = NewByteVector(2);
        ByteVector data = dateRange(2010, 1, 1, 2011, 3, 5);
        QVERIFY(c.GetDeviceData(device_data::Records, prop, d, data));
        const auto records = TDeviceTools::BytesToRecords(data);
        QCOMPARE(records.size(), std::size_t(2));
        QCOMPARE(records[0].EnrollNumber, QStringLiteral("0042"));
        QCOMPARE(records[0].TerminalNumber, 3);
        QCOMPARE(records[0].StateCode, 9);
        QCOMPARE(records[1].EnrollNumber, QStringLiteral("123"));
        QCOMPARE(records[1].RecordTime, QDateTime(QDate(2011, 3, 5), QTime(8, 30, 5)));
        QCOMPARE(records[1].TerminalNumber, 1);

        // Two zero bytes select the by-dates clear, which does not read the range and empties the
        // whole log.
        QVERIFY(c.SetDeviceData(device_data::Records, prop, d, data));
        QCOMPARE(emulator.state()["records"].toArray().size(), 0);
    }

    void communicationStatus() {
        LinkedClient link;
        QVERIFY2(link.open(), qPrintable(link.emulator.errorText()));
        auto& [emulator, d, c] = link;
        ByteVector prop = NewByteVector(2);
        QVERIFY(
            c.SetDeviceData(device_data::CommStatus, prop, d,
                            TDeviceTools::ValueToBytes(QString::number(device_data::CommStatusBusy),
                                                       value_type::Int32)));
        QCOMPARE(emulator.state()["comm_status"].toInt(), 1);
        ByteVector data = NewByteVector(6);
        // Reading the status back gives the same Int32 encoding that was written.
        QVERIFY(c.GetDeviceData(device_data::CommStatus, prop, d, data));
        QCOMPARE(data, TDeviceTools::ValueToBytes(QString::number(device_data::CommStatusBusy),
                                                  value_type::Int32));
        QVERIFY(
            c.SetDeviceData(device_data::CommStatus, prop, d,
                            TDeviceTools::ValueToBytes(QString::number(device_data::CommStatusIdle),
                                                       value_type::Int32)));
        QCOMPARE(emulator.state()["comm_status"].toInt(), 0);
    }

    void faultsGiveAnErrorAndLeaveTheCallersVectorAsItWas_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("kind");
        // Each row starts the emulator with arguments that make it close early, send a malformed
        // answer or stay silent on the records read. Each fault maps to its own error kind.
        QTest::newRow("link closed mid-answer")
            << QStringList{"--close-after", "20000", "--close-on", "get_device_data:13"}
            << int(DeviceError::Kind::Io);
        QTest::newRow("link closed in the header")
            << QStringList{"--close-after", "5", "--close-on", "get_device_data:13"}
            << int(DeviceError::Kind::Io);
        QTest::newRow("malformed answer")
            << QStringList{"--malformed", "get_device_data:13"} << int(DeviceError::Kind::Protocol);
        QTest::newRow("never answers")
            << QStringList{"--silent", "get_device_data:13"} << int(DeviceError::Kind::Timeout);
    }
    // A fault raises DeviceError instead of returning false. The caller's vector is left as sent,
    // the connection closes, and the next call throws as well.
    void faultsGiveAnErrorAndLeaveTheCallersVectorAsItWas() {
        QFETCH(QStringList, arguments);
        QFETCH(int, kind);
        EmulatorOptions options;
        // The generated records are appended to the row's arguments.
        options.arguments = arguments << "--generate-records"
                                      << "20000";
        LinkedClient link;
        QVERIFY2(link.open(EmulatorProcess::defaultState(), options),
                 qPrintable(link.emulator.errorText()));
        auto& [emulator, d, c] = link;
        ByteVector prop = NewByteVector(2);
        const ByteVector request = dateRange(2010, 1, 1, 2030, 12, 31);
        ByteVector data = request;
        try {
            c.GetDeviceData(device_data::Records, prop, d, data);
            QFAIL("no error raised");
        } catch (const DeviceError& e) {
            QCOMPARE(int(e.kind()), kind);
        }
        QCOMPARE(data, request);
        // The link is given up: a late answer can never be taken for the next one.
        QVERIFY(!c.IsOpen());
        // A call on the closed connection throws rather than returning false.
        QVERIFY_THROWS_EXCEPTION(DeviceError, c.GetDeviceData(device_data::Records, prop, d, data));
        // The records are still on the terminal.
        QCOMPARE(emulator.state()["records"].toArray().size(), 20000);
    }

    // A refusal is a plain false. Unlike a fault, it keeps the connection open, and the next
    // request still succeeds.
    void refusedOperationIsFalse() {
        EmulatorOptions options;
        options.arguments = QStringList{"--refuse", "set_device_data:16"};
        LinkedClient link;
        QVERIFY2(link.open(EmulatorProcess::defaultState(), options),
                 qPrintable(link.emulator.errorText()));
        auto& [emulator, d, c] = link;
        ByteVector prop = NewByteVector(2);
        QVERIFY(
            !c.SetDeviceData(device_data::CommStatus, prop, d,
                             TDeviceTools::ValueToBytes(
                                 QString::number(device_data::CommStatusBusy), value_type::Int32)));
        QVERIFY(c.IsOpen());
        ByteVector data = NewByteVector(2);
        QVERIFY(c.GetDeviceData(device_data::Clock, prop, d, data));
    }

    // A delayed terminal still answers with the six clock bytes.
    void slowTerminalWithinTheTimeOutAnswers() {
        EmulatorOptions options;
        options.arguments = QStringList{"--delay", "300"};
        LinkedClient link;
        QVERIFY2(link.open(EmulatorProcess::defaultState(), options),
                 qPrintable(link.emulator.errorText()));
        auto& [emulator, d, c] = link;
        ByteVector prop = NewByteVector(2);
        ByteVector data = NewByteVector(2);
        QVERIFY(c.GetDeviceData(device_data::Clock, prop, d, data));
        QCOMPARE(data.size(), std::size_t(6));
    }

    // With a silent login and a 500 ms limit, opening fails and returns within 5000 ms.
    void silentLogInFailsWithinTheTimeOut() {
        EmulatorLink emulator;
        EmulatorOptions options;
        options.arguments = QStringList{"--silent", "login"};
        QVERIFY2(emulator.start(EmulatorProcess::defaultState(), options),
                 qPrintable(emulator.errorText()));
        IDevice d = memoryDevice();
        d.TimeoutMs = 500;
        TDeviceConnection c;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!c.OpenConnection(d, emulator.connect()));
        // Bounded by the configured limit, not by the terminal.
        QVERIFY(timer.elapsed() < 5000);
    }

    // One emulator serves three connections in turn. Each connection is destroyed at the end of
    // its pass, before the next one logs in.
    void clientsOneAfterAnother() {
        EmulatorLink emulator;
        QVERIFY2(emulator.start(), qPrintable(emulator.errorText()));
        IDevice d = memoryDevice();
        for (int i = 0; i < 3; ++i) {
            TDeviceConnection c;
            QVERIFY(c.OpenConnection(d, emulator.connect()));
            ByteVector prop = NewByteVector(2);
            ByteVector data = NewByteVector(2);
            QVERIFY(c.GetDeviceData(device_data::Clock, prop, d, data));
        }
    }

    // The handler is called more than once for a 50000-record answer. Its last count equals the
    // total and the received size, and the decoded records come back in time order.
    void longAnswerReportsProgress() {
        EmulatorOptions options;
        options.arguments = QStringList{"--generate-records", "50000"};
        LinkedClient link;
        QVERIFY2(link.open(EmulatorProcess::defaultState(), options),
                 qPrintable(link.emulator.errorText()));
        auto& [emulator, d, c] = link;
        QList<qint64> steps;
        qint64 total = 0;
        c.setProgressHandler([&](qint64 done, qint64 all) {
            steps << done;
            total = all;
        });
        ByteVector prop = NewByteVector(2);
        ByteVector data = dateRange(2010, 1, 1, 2030, 12, 31);
        QVERIFY(c.GetDeviceData(device_data::Records, prop, d, data));
        QVERIFY(steps.size() > 1);
        QCOMPARE(steps.last(), total);
        QCOMPARE(qint64(data.size()), total);
        const auto records = TDeviceTools::BytesToRecords(data);
        QCOMPARE(records.size(), std::size_t(50000));
        QVERIFY(std::is_sorted(records.begin(), records.end(), [](const auto& a, const auto& b) {
            return a.RecordTime < b.RecordTime;
        }));
    }

    // A serial port that cannot be opened as asked says why, in the system's words.
    void serialPortFailuresSayWhy_data() {
        // For each failure, the user text must contain the system's own wording: the rejected
        // rate, ENOENT for a missing path and ENOTTY for /dev/null at a valid rate.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unsupported baud rate")
            << "/dev/null" << 12345 << int(DeviceError::Kind::Io) << "12345 baud";
        QTest::newRow("no such device")
            << "/dev/selvano-no-such-tty" << 9600 << int(DeviceError::Kind::Io)
            << QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("not a serial port") << "/dev/null" << 9600 << int(DeviceError::Kind::Io)
                                           << QString::fromLocal8Bit(std::strerror(ENOTTY));
    }
    void serialPortFailuresSayWhy() {
        QFETCH(QString, path);
        QFETCH(int, baud);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        try {
            // openSerialTransport must throw. Returning normally fails the row.
            openSerialTransport(path, baud);
            QFAIL("opened");
        } catch (const DeviceError& e) {
            QCOMPARE(int(e.kind()), kind);
            // The user's Turkish sentence carries the reason.
            QVERIFY2(e.userText().contains(reason), qPrintable(e.userText()));
        }
    }

    // The device is taken from the running emulator before it stops, so it names a port that
    // nothing listens on any longer.
    void deadPortFailsWithinTheTimeOut() {
        // A port nobody listens on (the emulator's, after it stopped).
        EmulatorProcess emulator;
        QVERIFY2(emulator.start(), qPrintable(emulator.errorText()));
        IDevice d = tcpDevice(emulator);
        emulator.stop();
        TDeviceConnection c;
        // Opening without a link uses the device's TCP fields. Failure comes back as false with
        // the connection closed, not as an exception.
        QVERIFY(!c.OpenConnection(d));
        QVERIFY(!c.IsOpen());
    }
};

QTEST_GUILESS_MAIN(TestDeviceLink)
#include "test_device_link.moc"
