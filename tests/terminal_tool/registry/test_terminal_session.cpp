// A session opened from a terminal row by its Tip, the status wrap and its messages, and
// reopening, through the real emulator.
#include "emulator_process.h"
#include "scripted_prompt.h"
#include "terminal_session.h"

#include <QTest>

namespace {

// Points one record at the shared emulator: ComPort is its pty path and NetPort its TCP port. The
// same row can then open over com, usb or ethernet depending only on tip. ComBaud is 19200, while
// the com case expects 9600.
TerminalRecord row(const QString& tip, const EmulatorProcess& emulator) {
    TerminalRecord r;
    r.id = QStringLiteral("1");
    r.terminalNo = QStringLiteral("1");
    r.name = QStringLiteral("Giriş Kapısı");
    r.tip = tip;
    r.comPort = emulator.ptyPath();
    r.comBaud = QStringLiteral("19200");
    r.ip = QStringLiteral("127.0.0.1");
    r.netPort = QString::number(emulator.port());
    r.password = QStringLiteral("0");
    return r;
}

} // namespace

class TestTerminalSession : public QObject {
    Q_OBJECT
private:
    // Started once in initTestCase with a pty and shared by every test; it serves one client at a
    // time, so each test closes or reopens its session.
    EmulatorProcess emulator_;

private Q_SLOTS:
    void initTestCase() {
        EmulatorOptions options;
        options.pty = true;
        QVERIFY2(emulator_.start(EmulatorProcess::defaultState(), options),
                 qPrintable(emulator_.errorText()));
    }

    // "kind" is the expected ConnectionKind: 0 for com, 1 for ethernet, 2 for usb, and -1 when no
    // tip matches. Matching is case-sensitive, so "Ethernet" fails like an empty tip. Only
    // ethernet sets an address and port, and only com sets a baud rate.
    void openByTip_data() {
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("baud");
        QTest::addColumn<bool>("addressSet");
        QTest::newRow("ethernet") << "ethernet" << true << 1 << 0 << true;
        QTest::newRow("com at 9600 whatever ComBaud says") << "com" << true << 0 << 9600 << false;
        QTest::newRow("usb") << "usb" << true << 2 << 0 << false;
        QTest::newRow("Ethernet sets nothing") << "Ethernet" << false << -1 << 0 << false;
        QTest::newRow("empty") << "" << false << -1 << 0 << false;
    }
    void openByTip() {
        QFETCH(QString, tip);
        QFETCH(bool, connected);
        QFETCH(int, kind);
        QFETCH(int, baud);
        QFETCH(bool, addressSet);
        DeviceSession session;
        const TerminalRecord r = row(tip, emulator_);
        // The device fields below are checked even when opening fails, so DeviceNumber, Password,
        // ConnectOption and Model are filled in for every tip.
        QCOMPARE(OpenSession(session, r), connected);
        QCOMPARE(session.isOpen(), connected);
        const IDevice& d = session.device();
        QCOMPARE(d.DeviceNumber, 1);
        QCOMPARE(d.Password, QStringLiteral("0"));
        QCOMPARE(d.ConnectOption, 5);
        QCOMPARE(d.Model, QStringLiteral("SVR100"));
        QCOMPARE(d.ConnectionKind, kind);
        QCOMPARE(d.BaudRate, baud);
        QCOMPARE(d.IpAddress.isEmpty(), !addressSet);
        QCOMPARE(d.NetworkPort != 0, addressSet);
        QCOMPARE(session.terminalName(), r.name);
        // The session IP comes from the row whatever the kind of link.
        QCOMPARE(session.sessionIp(), r.ip);
        session.CloseSession();
        QVERIFY(!session.isOpen());
    }

    // Rows where TerminalNo or NetPort is not a whole number; "column" is the column name the
    // error must mention.
    void notWholeNumbers_data() {
        QTest::addColumn<QString>("terminalNo");
        QTest::addColumn<QString>("netPort");
        QTest::addColumn<QString>("column");
        QTest::newRow("TerminalNo letters") << "abc"
                                            << "0"
                                            << "TerminalNo";
        QTest::newRow("TerminalNo decimal") << "1.5"
                                            << "0"
                                            << "TerminalNo";
        QTest::newRow("TerminalNo empty") << ""
                                          << "0"
                                          << "TerminalNo";
        QTest::newRow("NetPort letters") << "1"
                                         << "80x"
                                         << "NetPort";
    }
    void notWholeNumbers() {
        QFETCH(QString, terminalNo);
        QFETCH(QString, netPort);
        QFETCH(QString, column);
        DeviceSession session;
        // A working link is opened first so the test can show that a failing open closes it.
        QVERIFY(OpenSession(session, row("ethernet", emulator_)));
        TerminalRecord r = row("ethernet", emulator_);
        r.terminalNo = terminalNo;
        r.netPort = netPort;
        try {
            OpenSession(session, r);
            QFAIL("no conversion error");
        } catch (const DeviceError& e) {
            // Told as a fault of the definition, not of what the terminal sent.
            QCOMPARE(e.kind(), DeviceError::Kind::BadDefinition);
            QVERIFY2(e.text().contains(column), qPrintable(e.text()));
            // The user text quotes the bad column with its raw value, for example "(NetPort: '80x'
            // tam sayı değil)".
            QCOMPARE(e.userText(),
                     QStringLiteral("Terminal tanımı geçersiz. (%1: '%2' tam sayı değil)")
                         .arg(column, column == "NetPort" ? netPort : terminalNo));
        }
        // The earlier link was closed first and no new one was made.
        QVERIFY(!session.isOpen());
    }

    void reopeningMakesNewObjectsAndClosesTheOldLink() {
        DeviceSession session;
        const TerminalRecord r = row("ethernet", emulator_);
        QVERIFY(OpenSession(session, r));
        IDevice* firstDevice = &session.device();
        TDeviceConnection* firstConnection = &session.connection();
        // The emulator serves one client at a time: the second opening only gets through when
        // the first link was closed.
        QVERIFY(OpenSession(session, r));
        QVERIFY(&session.device() != firstDevice);
        QVERIFY(&session.connection() != firstConnection);
        session.CloseSession();
        // clearSessionIp empties the IP apart from CloseSession; the next OpenSession sets it
        // again from the row.
        session.clearSessionIp();
        QVERIFY(session.sessionIp().isEmpty());
        QVERIFY(OpenSession(session, r));
        QCOMPARE(session.sessionIp(), r.ip);
    }

    // BeginDeviceWork sets the emulator's comm_status to 1 and EndDeviceWork sets it back to 0;
    // calls that succeed leave no text in the prompt.
    void statusWrap() {
        DeviceSession session;
        QVERIFY(OpenSession(session, row("ethernet", emulator_)));
        ScriptedPrompt prompt;
        DeviceWork work;
        QVERIFY(BeginDeviceWork(session, work, &prompt));
        QCOMPARE(emulator_.state()["comm_status"].toInt(), 1);
        QVERIFY(EndDeviceWork(session, work, &prompt));
        QCOMPARE(emulator_.state()["comm_status"].toInt(), 0);
        QVERIFY(prompt.texts().isEmpty());
    }

    void statusRefusedMessages() {
        EmulatorProcess refusing;
        EmulatorOptions options;
        // The emulator is started with a --refuse argument naming set_device_data, so both status
        // changes fail.
        options.arguments = QStringList{"--refuse", "set_device_data:16"};
        QVERIFY2(refusing.start(EmulatorProcess::defaultState(), options),
                 qPrintable(refusing.errorText()));
        DeviceSession session;
        QVERIFY(OpenSession(session, row("ethernet", refusing)));
        ScriptedPrompt prompt;
        DeviceWork work;
        QVERIFY(!BeginDeviceWork(session, work, &prompt));
        QVERIFY(!EndDeviceWork(session, work, &prompt));
        // With a null prompt the call still returns false; the prompt still holds exactly two
        // messages, from the first two calls. The busy message ends with a period and the idle one
        // does not.
        QVERIFY(!BeginDeviceWork(session, work, nullptr));
        QCOMPARE(prompt.texts(ScriptedPrompt::Kind::Message),
                 (QStringList{"Setting device communication status to busy: Fail.",
                              "Setting device communication status to idle: Fail"}));
    }

    // A number n or "COMn" maps to /dev/ttyS(n-1), so "3" gives /dev/ttyS2. A path is kept as it
    // is, blanks are trimmed, and an empty port gives /dev/ttyS0. usb follows the same mapping.
    void serialPortFor_data() {
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("comPort");
        QTest::addColumn<QString>("path");
        QTest::newRow("first port") << "com"
                                    << "1"
                                    << "/dev/ttyS0";
        QTest::newRow("third port") << "com"
                                    << "3"
                                    << "/dev/ttyS2";
        QTest::newRow("Windows name") << "com"
                                      << "COM2"
                                      << "/dev/ttyS1";
        QTest::newRow("path stands") << "com"
                                     << "/dev/ttyUSB0"
                                     << "/dev/ttyUSB0";
        QTest::newRow("blanks around") << "com"
                                       << " 2 "
                                       << "/dev/ttyS1";
        QTest::newRow("no port: the first") << "com"
                                            << ""
                                            << "/dev/ttyS0";
        QTest::newRow("usb with a path") << "usb"
                                         << "/dev/pts/5"
                                         << "/dev/pts/5";
        QTest::newRow("usb with a number") << "usb"
                                           << "4"
                                           << "/dev/ttyS3";
    }
    void serialPortFor() {
        QFETCH(QString, tip);
        QFETCH(QString, comPort);
        QFETCH(QString, path);
        TerminalRecord r;
        r.tip = tip;
        r.comPort = comPort;
        QCOMPARE(::serialPortFor(r), path);
    }
};

QTEST_GUILESS_MAIN(TestTerminalSession)
#include "test_terminal_session.moc"
