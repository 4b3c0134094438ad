// One user's data on an emulated terminal: fingerprints, password, card, name, extra
// information, privilege, the whole record and the user as a whole.
#include "enroll_fixture.h"
#include "scripted_prompt.h"
#include "single_user.h"

#include <QTest>

using namespace enroll_test;

namespace {

// User 5 carries a password, a card and fingers 0 and 3 (templates 50 and 53); user 6 has
// privilege 8 and nothing else, so writes to 6 show up plainly and reads of 6 find nothing.
const QList<TerminalUser> kUsers = {
    {"5", "Ayşe Kaya", 1, "1234", "998877", {0, 3}},
    {"6", "Mehmet", 8, "", "", {}},
};

// Chooses which SingleUserOperations call writes() makes; each value has exactly one case in its
// switch.
enum class Op {
    ClearFp,
    WritePassword,
    ClearPassword,
    WriteCard,
    ClearCard,
    WriteName,
    WriteExtInfo,
    SetPrivilege,
    ClearUser
};

using Ops = SingleUserOperations;
using UserCall = std::function<void(Ops&)>;

} // namespace

// Registers both types with the meta-type system so QTest data columns can carry them through
// QVariant.
Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(UserCall)

class TestSingleUser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What each request goes with: a credential's action travels in the property, and the idle
    // status repeats the property of the stretch's last request.
    void requestProperties_data() {
        // Each row holds a call made on a fresh SingleUserOperations, together with the exact list
        // of requests the tap must record.
        QTest::addColumn<UserCall>("call");
        QTest::addColumn<QStringList>("requests");
        const QString u = QStringLiteral("5");
        // Adds one data row under the given name.
        const auto row = [](const char* name, const UserCall& call, const QStringList& requests) {
            QTest::newRow(name) << call << requests;
        };
        // Finger operations come wrapped in a busy request and an idle request, while the password
        // and card rows below send a single request only.
        row("read finger", [u](Ops& o) { o.readFingerprint(u, 0); },
            {"busy 0000", "user 7 00000000", "idle 00000000"});
        row("write finger", [u](Ops& o) { o.writeFingerprint(u, 0); },
            {"busy 0000", "user 7 01000000", "idle 01000000"});
        row("clear finger", [u](Ops& o) { o.clearFingerprint(u, 0); },
            {"busy 0000", "user 7 02000000", "idle 02000000"});
        row("read password", [u](Ops& o) { o.readPassword(u); }, {"user 7 03000000"});
        row("write password", [u](Ops& o) { o.writePassword(u, "1"); }, {"user 7 04000000"});
        row("clear password", [u](Ops& o) { o.clearPassword(u); }, {"user 7 05000000"});
        row("read card", [u](Ops& o) { o.readCard(u); }, {"user 7 06000000"});
        row("write card", [u](Ops& o) { o.writeCard(u, "1"); }, {"user 7 07000000"});
        row("clear card", [u](Ops& o) { o.clearCard(u); }, {"user 7 08000000"});
        row("read name", [u](Ops& o) { o.readUserName(u); }, {"user 0 0000"});
        row("write extra information", [u](Ops& o) { o.writeExtInfo(u, "x"); }, {"user 2 0000"});
        row("privilege", [u](Ops& o) { o.setPrivilege(u, 0); }, {"user 5 0000"});
        // Deleting one user sends a single request, with no busy or idle bracket around it.
        row("delete one user", [u](Ops& o) { o.clearUser(u); }, {"set 14 "});
        // Number "0" deletes every user, which sends an extra get before the set.
        row("delete every user", [](Ops& o) { o.clearUser("0"); }, {"get 14 30", "set 14 "});
        row("read detail", [u](Ops& o) { o.readDetail(u); },
            {"busy 00000000", "user 1 00000000", "idle 00000000"});
        row("write detail", [u](Ops& o) { o.writeDetail(u, 0, UserDetail()); },
            {"busy 0000", "user 1 0000", "idle 0000"});
    }
    // startTapped routes the session through the tap and clears the tap after log-in, so only this
    // call's requests are compared; confirming with yes keeps the delete-every-user row from
    // stopping at its question.
    void requestProperties() {
        QFETCH(UserCall, call);
        QFETCH(QStringList, requests);
        EmulatorProcess emulator;
        std::unique_ptr<FrameTap> tap;
        DeviceSession session;
        QVERIFY(startTapped(emulator, tap, session, stateWith(kUsers)));
        EnrollState state;
        ScriptedPrompt prompt;
        prompt.answerConfirm(true);
        SingleUserOperations ops(session, state, prompt);
        call(ops);
        QCOMPARE(tap->requests(true), requests);
    }

    // message is the only prompt text expected; key names the user field checked afterwards, with
    // "gone" meaning the user must be absent and an empty key meaning no user may change.
    void writes_data() {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("key"); // user field checked afterwards
        QTest::addColumn<QJsonValue>("value");
        // Both the user number and the password are trimmed: " 6 " and " 4321 " store "4321" on
        // user 6.
        QTest::newRow("password trimmed") << Op::WritePassword << " 6 "
                                          << " 4321 "
                                          << "set password: Success"
                                          << "password" << QJsonValue("4321");
        // A number that is blank once trimmed fails, and the terminal's users stay as they were.
        QTest::newRow("blank user number") << Op::WritePassword << "  "
                                           << "4321"
                                           << "set password: Fail"
                                           << "" << QJsonValue();
        QTest::newRow("clear password") << Op::ClearPassword << "5"
                                        << ""
                                        << "clear password: Success"
                                        << "password" << QJsonValue("");
        // The card keeps its leading zeros once trimmed, so it is stored as text and not as a
        // number.
        QTest::newRow("card trimmed") << Op::WriteCard << "6"
                                      << " 00042 "
                                      << "set card: Success"
                                      << "card" << QJsonValue("00042");
        QTest::newRow("clear card") << Op::ClearCard << "5"
                                    << ""
                                    << "clear card: Success"
                                    << "card" << QJsonValue("");
        QTest::newRow("name with Turkish letters") << Op::WriteName << "6"
                                                   << " Işıl Çağrı "
                                                   << "set user name: success"
                                                   << "name" << QJsonValue("Işıl Çağrı");
        // User 77 does not exist, so the name write fails and no user changes.
        QTest::newRow("name of an unknown user") << Op::WriteName << "77"
                                                 << "X"
                                                 << "set user name: Fail"
                                                 << "" << QJsonValue();
        QTest::newRow("extra information") << Op::WriteExtInfo << "6"
                                           << "vardiya B"
                                           << "set user extinfo: success"
                                           << "extra_info" << QJsonValue("vardiya B");
        // The privilege argument is a list index, not the stored value: index 4 is stored as 16.
        QTest::newRow("Customer is 16") << Op::SetPrivilege << "6"
                                        << "4"
                                        << "set user privilege: Success"
                                        << "privilege" << QJsonValue(16);
        // Index 3 is stored as 8.
        QTest::newRow("Super User is 8") << Op::SetPrivilege << "5"
                                         << "3"
                                         << "set user privilege: Success"
                                         << "privilege" << QJsonValue(8);
        // Index -1, nothing chosen, is stored as 1.
        QTest::newRow("nothing chosen is 1") << Op::SetPrivilege << "6"
                                             << "-1"
                                             << "set user privilege: Success"
                                             << "privilege" << QJsonValue(1);
        // Clearing finger 3 of user 5 leaves only finger 0; the fingerprints branch in writes()
        // checks just the remaining keys.
        QTest::newRow("clear finger 3") << Op::ClearFp << "5"
                                        << "3"
                                        << "clear fp: Sucess"
                                        << "fingerprints" << QJsonValue();
        QTest::newRow("clear a finger of an unknown user") << Op::ClearFp << "77"
                                                           << "0"
                                                           << "clear fp: Fail"
                                                           << "" << QJsonValue();
        // The blanks are trimmed, so user 5 is the one removed.
        QTest::newRow("delete the user") << Op::ClearUser << " 5 "
                                         << ""
                                         << "Clear one user: Success"
                                         << "gone" << QJsonValue();
        QTest::newRow("delete an unknown user") << Op::ClearUser << "77"
                                                << ""
                                                << "Clear one user: Fail"
                                                << "" << QJsonValue();
    }
    // Runs one row's operation against a fresh emulator and then checks the result, the message
    // and the stored state.
    void writes() {
        QFETCH(Op, op);
        QFETCH(QString, userId);
        QFETCH(QString, argument);
        QFETCH(QString, message);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        EmulatorProcess emulator;
        DeviceSession session;
        QVERIFY(startAndConnect(emulator, session, stateWith(kUsers)));
        EnrollState state;
        ScriptedPrompt prompt;
        SingleUserOperations ops(session, state, prompt);
        // Success messages come as "Success", "success" and "Sucess", and the two suffixes cover
        // all three; "Fail" matches neither, so expected is false for failing rows.
        const bool expected = message.endsWith("uccess") || message.endsWith("ucess");
        bool ok = false;
        switch (op) {
        case Op::ClearFp:
            ok = ops.clearFingerprint(userId, argument.toInt());
            break;
        case Op::WritePassword:
            ok = ops.writePassword(userId, argument);
            break;
        case Op::ClearPassword:
            ok = ops.clearPassword(userId);
            break;
        case Op::WriteCard:
            ok = ops.writeCard(userId, argument);
            break;
        case Op::ClearCard:
            ok = ops.clearCard(userId);
            break;
        case Op::WriteName:
            ok = ops.writeUserName(userId, argument);
            break;
        case Op::WriteExtInfo:
            ok = ops.writeExtInfo(userId, argument);
            break;
        case Op::SetPrivilege:
            ok = ops.setPrivilege(userId, argument.toInt());
            break;
        case Op::ClearUser:
            ok = ops.clearUser(userId);
            break;
        }
        QCOMPARE(ok, expected);
        QCOMPARE(prompt.texts(), QStringList({message}));
        const QJsonObject after = emulator.state();
        // The stored user is looked up by the trimmed number, so " 5 " finds "5"; a blank number
        // finds no user and gives an empty object.
        const QJsonObject u = userIn(after, trimmedText(userId));
        if (key == "gone")
            QVERIFY(u.isEmpty());
        else if (key == "fingerprints")
            QCOMPARE(u.value(key).toObject().keys(), QStringList({"0"}));
        else if (!key.isEmpty())
            QCOMPARE(u.value(key), value);
        else
            QCOMPARE(enrollmentOf(after), enrollmentOf(stateWith(kUsers)));
        // Every operation, whether it succeeds or fails, must leave the terminal idle.
        QCOMPARE(after.value("comm_status").toInt(), 0);
    }

    // An empty value marks a read that must fail; failure is then the only prompt text expected.
    void reads_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("value"); // empty: the read fails
        QTest::addColumn<QString>("failure");
        QTest::newRow("password") << "password"
                                  << "5"
                                  << "1234"
                                  << "get Password: Fail";
        // User 6 has an empty password, and reading it counts as a failure, not as an empty
        // result.
        QTest::newRow("no password") << "password"
                                     << "6"
                                     << ""
                                     << "get Password: Fail";
        // The leading blank is trimmed before the lookup.
        QTest::newRow("card") << "card"
                              << " 5"
                              << "998877"
                              << "get card: Fail";
        QTest::newRow("no card") << "card"
                                 << "6"
                                 << ""
                                 << "get card: Fail";
        QTest::newRow("name") << "name"
                              << "5"
                              << "Ayşe Kaya"
                              << "get user name: Fail";
        QTest::newRow("unknown user's name") << "name"
                                             << "9"
                                             << ""
                                             << "get user name: Fail";
        QTest::newRow("unknown user's extinfo") << "extinfo"
                                                << "9"
                                                << ""
                                                << "get user extinfo: Fail";
    }
    void reads() {
        QFETCH(QString, what);
        QFETCH(QString, userId);
        QFETCH(QString, value);
        QFETCH(QString, failure);
        EmulatorProcess emulator;
        DeviceSession session;
        QVERIFY(startAndConnect(emulator, session, stateWith(kUsers)));
        EnrollState state;
        ScriptedPrompt prompt;
        SingleUserOperations ops(session, state, prompt);
        // Each read returns an empty optional when it fails.
        std::optional<QString> read;
        if (what == "password")
            read = ops.readPassword(userId);
        else if (what == "card")
            read = ops.readCard(userId);
        else if (what == "name")
            read = ops.readUserName(userId);
        else
            read = ops.readExtInfo(userId);
        if (value.isEmpty()) {
            QVERIFY(!read);
            QCOMPARE(prompt.texts(), QStringList({failure}));
        } else {
            // value_or turns a failed read into a plain mismatch instead of throwing
            // std::bad_optional_access.
            QCOMPARE(read.value_or("<none>"), value);
            // A successful read shows no message.
            QVERIFY(prompt.texts().isEmpty());
        }
    }

    // A fingerprint read from one user and written as another user's finger 3: the terminal
    // gets 1992 bytes with the template in the last 498, and stores exactly that template.
    void fingerprintCopiedToFinger3() {
        EmulatorProcess emulator;
        DeviceSession session;
        QVERIFY(startAndConnect(emulator, session, stateWith(kUsers)));
        EnrollState state;
        ScriptedPrompt prompt;
        SingleUserOperations ops(session, state, prompt);
        // A successful read stores the template in the shared state's buffer, which the write
        // below sends.
        QVERIFY(ops.readFingerprint("5", 3));
        QCOMPARE(state.fingerprint, fingerprintTemplate(53));
        const QString text = BytesToHex(state.fingerprint);
        // BytesToHex writes each byte as two digits and a space: 498 * 3 = 1494 characters, ending
        // in a blank.
        QCOMPARE(text.size(), 1494);
        QVERIFY(text.endsWith(' '));
        QVERIFY(ops.writeFingerprint("6", 3));
        QCOMPARE(prompt.texts(), QStringList({"set fp: Sucess"}));
        const QJsonObject fingers = userIn(emulator.state(), "6").value("fingerprints").toObject();
        // User 6 had no fingers before, so finger 3 is the only one afterwards.
        QCOMPARE(fingers.keys(), QStringList({"3"}));
        QCOMPARE(fingers.value("3").toString(), hexOf(fingerprintTemplate(53)));
        QCOMPARE(emulator.state().value("comm_status").toInt(), 0);
    }

    void fingerprintReadFailureKeepsBuffer() {
        EmulatorProcess emulator;
        DeviceSession session;
        QVERIFY(startAndConnect(emulator, session, stateWith(kUsers)));
        EnrollState state;
        state.fingerprint = fingerprintTemplate(1);
        ScriptedPrompt prompt;
        SingleUserOperations ops(session, state, prompt);
        // User 5 has no finger 7, so the read fails.
        QVERIFY(!ops.readFingerprint("5", 7));
        QCOMPARE(prompt.texts(), QStringList({"get fp: Fail"}));
        // A failed read keeps the buffer as it was, here template 1.
        QCOMPARE(state.fingerprint, fingerprintTemplate(1));
        QCOMPARE(emulator.state().value("comm_status").toInt(), 0);
    }

    // Busy refused: its message only, and nothing is sent.
    void busyRefused() {
        EmulatorProcess emulator;
        DeviceSession session;
        EmulatorOptions options;
        // Starts the emulator with a refusal option, so the busy request is refused.
        options.arguments = QStringList{"--refuse", "set_device_data:16"};
        QVERIFY(startAndConnect(emulator, session, stateWith(kUsers), options));
        EnrollState state;
        ScriptedPrompt prompt;
        SingleUserOperations ops(session, state, prompt);
        QVERIFY(!ops.writeFingerprint("6", 0));
        QVERIFY(!ops.readDetail("5"));
        // Each of the two calls reports its own refusal, which gives two identical messages;
        // readDetail also starts with the busy request.
        QCOMPARE(prompt.texts(),
                 QStringList(2, "Setting device communication status to busy: Fail."));
        QVERIFY(userIn(emulator.state(), "6").value("fingerprints").toObject().isEmpty());
    }

    void detailReadAndWriteBack() {
        EmulatorProcess emulator;
        DeviceSession session;
        QVERIFY(startAndConnect(emulator, session, stateWith(kUsers)));
        EnrollState state;
        ScriptedPrompt prompt;
        SingleUserOperations ops(session, state, prompt);
        // Besides returning the fields, the detail read fills the buffer with finger 0 (template
        // 50) and sets state.detailUser.
        const std::optional<UserDetail> d = ops.readDetail("5");
        QVERIFY(d);
        QCOMPARE(d->password, QStringLiteral("1234"));
        QCOMPARE(d->cardId, QStringLiteral("998877"));
        QCOMPARE(d->userName, QStringLiteral("Ayşe Kaya"));
        QVERIFY(d->enabled);
        QCOMPARE(d->deptId, QStringLiteral("3"));
        QCOMPARE(d->groupId, QStringLiteral("2"));
        QVERIFY(d->validPeriod);
        QCOMPARE(d->validTo, QDate(2030, 12, 31));
        QCOMPARE(state.fingerprint, fingerprintTemplate(50));
        QVERIFY(state.detailUser);

        // Written back under number 6 with a changed name: the fingers stay the terminal's,
        // the password and card come from the fields.
        UserDetail typed = *d;
        typed.userName = "Ayşe K.";
        typed.passZone = "4";
        // Privilege index 4 is stored as 16, as in the SetPrivilege rows of writes().
        QVERIFY(ops.writeDetail("6", 4, typed));
        QCOMPARE(prompt.texts(), QStringList({"Set User Detail Info: Sucess"}));
        const QJsonObject six = userIn(emulator.state(), "6");
        QCOMPARE(six.value("name").toString(), QStringLiteral("Ayşe K."));
        QCOMPARE(six.value("privilege").toInt(), 16);
        QCOMPARE(six.value("password").toString(), QStringLiteral("1234"));
        QCOMPARE(six.value("card").toString(), QStringLiteral("998877"));
        // The pass zone typed as "4" is stored as the integer 4.
        QCOMPARE(six.value("pass_zone").toInt(), 4);
        QCOMPARE(emulator.state().value("comm_status").toInt(), 0);

        // An unknown number returns an empty optional and adds a failure message.
        QVERIFY(!ops.readDetail("404"));
        QCOMPARE(prompt.texts().last(), QStringLiteral("Get user detail info: Fail"));
    }

    // Before any detail read: a fresh user, lock control -1 unless chosen; a blank password is
    // stored as typed but not marked, a card with blanks keeps them.
    void detailWriteWithoutRead() {
        EmulatorProcess emulator;
        DeviceSession session;
        QVERIFY(startAndConnect(emulator, session, stateWith(kUsers)));
        EnrollState state;
        ScriptedPrompt prompt;
        SingleUserOperations ops(session, state, prompt);
        UserDetail typed;
        // A password made only of blanks is stored on the terminal as empty but kept unchanged in
        // detailUser.
        typed.password = "   ";
        typed.cardId = " 77 ";
        typed.userName = "Yeni";
        typed.validFrom = QDate(2000, 1, 1);
        typed.validTo = QDate(2099, 12, 31);
        // Number 31 is not on the terminal, so the write creates a new user.
        QVERIFY(ops.writeDetail("31", 0, typed));
        const QJsonObject u = userIn(emulator.state(), "31");
        // -1 is the UserDetail default, since no lock control was chosen.
        QCOMPARE(u.value("lock_control").toInt(), -1);
        QCOMPARE(u.value("password").toString(), QString());
        QCOMPARE(u.value("card").toString(), QStringLiteral(" 77 "));
        // The end date is stored at midnight in yyyy-MM-dd HH:mm:ss form.
        QCOMPARE(u.value("valid_to").toString(), QStringLiteral("2099-12-31 00:00:00"));
        // The write sets detailUser even though no detail read came before it.
        QVERIFY(state.detailUser);
        QCOMPARE(state.detailUser->Enrolls.front().Password, QStringLiteral("   "));
    }

    // "ab" in Dept ID stops the write with the conversion's message; nothing is sent, and the
    // terminal is still set idle again.
    void detailWriteRefusesTextThatIsNoNumber_data() {
        // Each row puts "ab" into a different one of the four numeric fields.
        QTest::addColumn<QString>("field");
        QTest::newRow("Dept ID") << "dept";
        QTest::newRow("Att type ID") << "att";
        QTest::newRow("Pass zone") << "zone";
        QTest::newRow("Group ID") << "group";
    }
    void detailWriteRefusesTextThatIsNoNumber() {
        QFETCH(QString, field);
        EmulatorProcess emulator;
        DeviceSession session;
        QVERIFY(startAndConnect(emulator, session, stateWith(kUsers)));
        EnrollState state;
        ScriptedPrompt prompt;
        SingleUserOperations ops(session, state, prompt);
        UserDetail typed;
        typed.userName = "Değişmemeli";
        (field == "dept"   ? typed.deptId
         : field == "att"  ? typed.attTypeId
         : field == "zone" ? typed.passZone
                           : typed.groupId) = "ab";
        // The bad number ends writeDetail with a std::runtime_error; if the call returns at all,
        // QFAIL marks the test as failed.
        try {
            ops.writeDetail("5", 0, typed);
            QFAIL("the write went on");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("'ab' is not a valid integer value"));
        }
        // The error travels only through the exception, so no prompt text appears.
        QVERIFY(prompt.texts().isEmpty());
        // Because it failed, the write leaves detailUser unset.
        QVERIFY(!state.detailUser);
        const QJsonObject after = emulator.state();
        QCOMPARE(userIn(after, "5").value("name").toString(), QStringLiteral("Ayşe Kaya"));
        // The terminal is back to idle even though the write threw.
        QCOMPARE(after.value("comm_status").toInt(), 0);
    }
};

// No widgets are used here, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestSingleUser)
#include "test_single_user.moc"
