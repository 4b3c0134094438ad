// The terminal control against the emulated "SelvanoNorvi" terminal (--family control), in
// memory; over TCP/IP only where reaching it is the point.

#include "control_codec.h"
#include "emulator_link.h"
#include "norvi_control.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpServer>
#include <QTest>

using namespace control;

namespace {

// Builds one credential entry the way the emulator state stores it: enroll_number and
// backup_number as numbers, together with the stored value.
QJsonObject credential(int enroll, int backup, int value) {
    return {{"enroll_number", enroll}, {"backup_number", backup}, {"value", value}};
}

// Terminal 1, password 0; user 7 with a card and a password.
QJsonObject stateWithUser7() {
    QJsonObject s = EmulatorProcess::defaultState();
    // Here enroll_number is a string, but in the credentials it is a number; userNumbers reads it
    // through toVariant so that either form compares as text.
    s["users"] = QJsonArray{QJsonObject{{"enroll_number", "7"}, {"name", "Ayşe"}}};
    s["credentials"] =
        QJsonArray{credential(7, BackupCard, 555), credential(7, BackupPassword, 0x321)};
    return s;
}

// Selects the emulator's control family; the extra arguments are fault switches such as --refuse,
// and none are passed by default.
EmulatorOptions controlFamily(const QStringList& arguments = {}) {
    EmulatorOptions options;
    options.family = QStringLiteral("control");
    options.arguments = arguments;
    return options;
}

qint32 lastError(TNorviControl& c) {
    // The code starts at -1, so a ReadLastError that does not write the value can never pass for
    // ErrNone.
    qint32 code = -1;
    c.ReadLastError(code);
    return code;
}

// Each credential becomes "enroll/backup=value" in a set, so order does not matter. For example,
// credential(7, BackupPassword, 0x321) reads "7/15=801", because 0x321 is 801.
QSet<QString> credentialsOf(const QJsonObject& state) {
    QSet<QString> out;
    for (const QJsonValue v : state["credentials"].toArray())
        out.insert(QStringLiteral("%1/%2=%3")
                       .arg(v["enroll_number"].toInt())
                       .arg(v["backup_number"].toInt())
                       .arg(v["value"].toInt()));
    return out;
}

QStringList userNumbers(const QJsonObject& state) {
    QStringList out;
    for (const QJsonValue v : state["users"].toArray())
        out << v["enroll_number"].toVariant().toString();
    return out;
}

} // namespace

class TestControlFamily : public QObject {
    Q_OBJECT
    QString ip_ = QStringLiteral("127.0.0.1");
    // The same zeroed enrollment data is passed to every WriteEnrollment call in these tests.
    std::vector<qint32> buffer_ = std::vector<qint32>(355, 0);

private Q_SLOTS:
    void linkRefused_data() {
        QTest::addColumn<int>("machine");
        QTest::addColumn<int>("password");
        // The emulated terminal is machine 1 with password 0, so each row is wrong in exactly one
        // of the two.
        QTest::newRow("wrong password") << 1 << 1234;
        QTest::newRow("wrong machine number") << 2 << 0;
    }
    void linkRefused() {
        QFETCH(int, machine);
        QFETCH(int, password);
        EmulatorLink emu;
        QVERIFY2(emu.start(stateWithUser7(), controlFamily()), qPrintable(emu.errorText()));
        TNorviControl c;
        QVERIFY(!c.OpenLink(machine, emu.connect(), password));
        QCOMPARE(lastError(c), qint32(ErrLoginRefused));
        QVERIFY(!c.isLinked());
        // A call made after a refused login reports ErrNotLinked rather than the login code, so a
        // refusal leaves no half-open link.
        QVERIFY(!c.SetDeviceEnabled(machine, 0));
        QCOMPARE(lastError(c), qint32(ErrNotLinked));
    }

    void unreachableTerminalFailsAtOnce() {
        // Listening and then closing gives a local port that nothing listens on.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 deadPort = probe.serverPort();
        probe.close();
        TNorviControl c;
        c.setTimeoutMs(2000);
        QElapsedTimer t;
        t.start();
        QVERIFY(!c.OpenTcpLink(1, ip_, deadPort, 0));
        QCOMPARE(lastError(c), qint32(ErrConnectFailed));
        // A refused connection must fail at once, well inside the 2000 ms timeout.
        QVERIFY(t.elapsed() < 2000);
        // A port above 65535 cannot exist; it gets the same code as a refused connection.
        QVERIFY(!c.OpenTcpLink(1, ip_, 70000, 0));
        QCOMPARE(lastError(c), qint32(ErrConnectFailed));
    }

    void writesOnlyInWriteMode() {
        EmulatorLink emu;
        QVERIFY(emu.start(stateWithUser7(), controlFamily()));
        TNorviControl c;
        QVERIFY(c.OpenLink(1, emu.connect(), 0));
        // Without SetDeviceEnabled(1, 0) first, both the write and the removal are refused with
        // ErrNotWriteMode.
        QVERIFY(!c.WriteEnrollment(1, 42, 1, BackupCard, 0, buffer_, 99887766));
        QCOMPARE(lastError(c), qint32(ErrNotWriteMode));
        QVERIFY(!c.RemoveEnrollment(1, 7, 1, BackupCard));
        QCOMPARE(lastError(c), qint32(ErrNotWriteMode));
        c.CloseLink();
        // The refused calls changed nothing in the terminal's credentials.
        QCOMPARE(credentialsOf(emu.state()), credentialsOf(stateWithUser7()));
    }

    void writeMakesUserRemoveKeepsTheRest() {
        EmulatorLink emu;
        QVERIFY(emu.start(stateWithUser7(), controlFamily()));
        TNorviControl c;
        QVERIFY(c.OpenLink(1, emu.connect(), 0));
        // Flag 0 enters write mode and flag 1 leaves it, as the write_mode check at the end shows.
        QVERIFY(c.SetDeviceEnabled(1, 0));
        QVERIFY(c.WriteEnrollment(1, 42, 1, BackupCard, 0, buffer_, 99887766));
        QVERIFY(c.WriteEnrollment(1, 42, 1, BackupPassword, 0, buffer_, 0x765432));
        QVERIFY(c.RemoveEnrollment(1, 7, 1, BackupCard));
        QCOMPARE(lastError(c), qint32(ErrNone));
        // The card of user 7 was removed just before, so a second removal finds nothing; unknown
        // user 99 gets the same code.
        QVERIFY(!c.RemoveEnrollment(1, 7, 1, BackupCard));
        QCOMPARE(lastError(c), qint32(ErrNoSuchEnroll));
        QVERIFY(!c.RemoveEnrollment(1, 99, 1, BackupPassword));
        QCOMPARE(lastError(c), qint32(ErrNoSuchEnroll));
        QVERIFY(c.SetDeviceEnabled(1, 1));
        c.CloseLink();
        const QJsonObject s = emu.state();
        // User 7 keeps only the password, 0x321 = 801. User 42 has the card 99887766 under backup
        // 11 and the password 0x765432 = 7754802 under backup 15.
        QCOMPARE(credentialsOf(s), (QSet<QString>{"7/15=801", "42/11=99887766", "42/15=7754802"}));
        // The write created user 42 after the existing user 7. User 7's name shows that the
        // existing user was left untouched.
        QCOMPARE(userNumbers(s), (QStringList{"7", "42"}));
        QCOMPARE(s["users"].toArray().at(0)["name"].toString(), QStringLiteral("Ayşe"));
        QCOMPARE(s["write_mode"].toBool(), false);
    }

    // A refused call gives its code; the link stays, nothing changes, and the next call that
    // succeeds sets the code back to 0. A flag other than 0 or 1 and an enrollment number
    // below 1 are bad values, another machine number than the linked one is 6, whatever the
    // call.
    void invalidRequestsRefused_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("machine");
        QTest::addColumn<int>("enrollMachine");
        QTest::addColumn<int>("enroll"); // the flag of a write-mode switch
        QTest::addColumn<int>("backup");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("code");
        // Backup 3 is neither 11 nor 15, so this row gets a different code from the bad-value
        // rows.
        QTest::newRow("fingerprint backup number")
            << "write" << 1 << 1 << 5 << 3 << 1 << int(ErrBadBackup);
        QTest::newRow("enrollment number 0")
            << "write" << 1 << 1 << 0 << 11 << 1 << int(ErrBadValue);
        QTest::newRow("negative card") << "write" << 1 << 1 << 5 << 11 << -5 << int(ErrBadValue);
        // 99887766 is accepted as a card value but refused as a password value, while 0x765432 =
        // 7754802 is accepted as a password value.
        QTest::newRow("not a password value")
            << "write" << 1 << 1 << 5 << 15 << 99887766 << int(ErrBadValue);
        // The terminal is linked as machine 1. A different enrollment machine, or a different
        // terminal number, gets ErrWrongMachine.
        QTest::newRow("other enroll machine")
            << "write" << 1 << 2 << 5 << 11 << 1 << int(ErrWrongMachine);
        QTest::newRow("other terminal")
            << "write" << 3 << 3 << 5 << 11 << 1 << int(ErrWrongMachine);
        QTest::newRow("flag 2") << "enable" << 1 << 1 << 2 << 0 << 0 << int(ErrBadValue);
        QTest::newRow("flag -1") << "enable" << 1 << 1 << -1 << 0 << 0 << int(ErrBadValue);
        QTest::newRow("write mode of another terminal")
            << "enable" << 3 << 3 << 0 << 0 << 0 << int(ErrWrongMachine);
        QTest::newRow("removing number 0")
            << "remove" << 1 << 1 << 0 << 11 << 0 << int(ErrBadValue);
        QTest::newRow("removing number -7")
            << "remove" << 1 << 1 << -7 << 11 << 0 << int(ErrBadValue);
        QTest::newRow("removing on another terminal")
            << "remove" << 3 << 3 << 7 << 11 << 0 << int(ErrWrongMachine);
    }
    void invalidRequestsRefused() {
        QFETCH(QString, call);
        QFETCH(int, machine);
        QFETCH(int, enrollMachine);
        QFETCH(int, enroll);
        QFETCH(int, backup);
        QFETCH(int, value);
        QFETCH(int, code);
        EmulatorLink emu;
        QVERIFY(emu.start(stateWithUser7(), controlFamily()));
        TNorviControl c;
        QVERIFY(c.OpenLink(1, emu.connect(), 0));
        QVERIFY(c.SetDeviceEnabled(1, 0));
        // The call column picks the method. For "enable", the enroll column is the flag passed to
        // SetDeviceEnabled.
        const bool done =
            call == "write"
                ? c.WriteEnrollment(machine, enroll, enrollMachine, backup, 0, buffer_, value)
            : call == "enable" ? c.SetDeviceEnabled(machine, enroll)
                               : c.RemoveEnrollment(machine, enroll, enrollMachine, backup);
        QVERIFY(!done);
        QCOMPARE(lastError(c), qint32(code));
        QVERIFY(c.isLinked());
        // Entering write mode again while already in it succeeds, and it resets the last error to
        // ErrNone.
        QVERIFY(c.SetDeviceEnabled(1, 0));
        QCOMPARE(lastError(c), qint32(ErrNone));
        c.CloseLink();
        // Write mode was entered before the refused call, but the terminal's credentials stayed as
        // they were.
        QCOMPARE(credentialsOf(emu.state()), credentialsOf(stateWithUser7()));
    }

    void faults_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("linked");
        // When the emulator refuses the write, the code is ErrRefused and the link stays up.
        QTest::newRow("write refused")
            << QStringList{"--refuse", "write:11"} << true << int(ErrRefused) << true;
        // The write-mode switch itself is refused, so SetDeviceEnabled returns false and the write
        // that follows gets ErrNotWriteMode.
        QTest::newRow("write mode refused")
            << QStringList{"--refuse", "set_enabled:0"} << false << int(ErrNotWriteMode) << true;
        // If an answer is cut off or arrives malformed, the code is ErrLinkLost and the control
        // drops the link.
        QTest::newRow("answer cut") << QStringList{"--close-after", "5", "--close-on", "write"}
                                    << true << int(ErrLinkLost) << false;
        QTest::newRow("answer damaged")
            << QStringList{"--malformed", "write"} << true << int(ErrLinkLost) << false;
    }
    void faults() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, enabled);
        QFETCH(int, code);
        QFETCH(bool, linked);
        EmulatorLink emu;
        QVERIFY(emu.start(stateWithUser7(), controlFamily(arguments)));
        TNorviControl c;
        // This bounds the wait on an answer that is cut off or never comes.
        c.setTimeoutMs(2000);
        QVERIFY(c.OpenLink(1, emu.connect(), 0));
        QCOMPARE(c.SetDeviceEnabled(1, 0), enabled);
        QVERIFY(!c.WriteEnrollment(1, 42, 1, BackupCard, 0, buffer_, 1234));
        QCOMPARE(lastError(c), qint32(code));
        QCOMPARE(c.isLinked(), linked);
    }

    // A link closed in write mode, or with a switch back still held, leaves the terminal in
    // normal operation with everything written saved.
    void closingGivesTheTerminalBack_data() {
        QTest::addColumn<bool>("switchBack");
        QTest::newRow("left in write mode") << false;
        QTest::newRow("switch back held") << true;
    }
    void closingGivesTheTerminalBack() {
        QFETCH(bool, switchBack);
        EmulatorLink emu;
        QVERIFY(emu.start(EmulatorProcess::defaultState(), controlFamily()));
        TNorviControl c;
        QVERIFY(c.OpenLink(1, emu.connect(), 0));
        // There are three rounds of entering write mode, writing a card and switching back.
        // Without switchBack, the third round leaves the terminal in write mode when the link is
        // closed.
        for (int enroll : {1, 2, 3}) {
            QVERIFY(c.SetDeviceEnabled(1, 0));
            QVERIFY(c.WriteEnrollment(1, enroll, 1, BackupCard, 0, buffer_, 100 + enroll));
            if (switchBack || enroll < 3)
                QVERIFY(c.SetDeviceEnabled(1, 1));
        }
        c.CloseLink();
        const QJsonObject s = emu.state();
        // The default of true means a state without write_mode fails the comparison.
        QCOMPARE(s["write_mode"].toBool(true), false);
        // Each card value is 100 plus the enrollment number, and all three were kept through the
        // close.
        QCOMPARE(credentialsOf(s), (QSet<QString>{"1/11=101", "2/11=102", "3/11=103"}));
        // A held switch back is sent before any other call: the write after it is refused.
        QVERIFY(c.OpenLink(1, emu.connect(), 0));
        QVERIFY(c.SetDeviceEnabled(1, 0));
        // Both switches succeed after the reconnect. The write is then refused because the
        // terminal is back in normal operation.
        QVERIFY(c.SetDeviceEnabled(1, 1));
        QVERIFY(!c.WriteEnrollment(1, 4, 1, BackupCard, 0, buffer_, 104));
        QCOMPARE(lastError(c), qint32(ErrNotWriteMode));
    }
};

// The tests use no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TestControlFamily)
#include "test_control_family.moc"
