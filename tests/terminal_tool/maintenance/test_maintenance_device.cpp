// Clock, administrator cancel, fingerprint wipe and bells against the emulated terminal.
// A FrameTap between session and emulator names every request, so the status wrap and the
// number of table reads and writes are checked on the wire.
#include "admin_cancel.h"
#include "bell_schedule.h"
#include "clock.h"
#include "emulator_link.h"
#include "emulator_process.h"
#include "frame_tap.h"
#include "scripted_prompt.h"
#include "terminal_registry.h"
#include "terminal_session.h"
#include "text_formats.h"
#include "wipe.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Builds one user entry of the emulator state; the enroll number is used exactly as given, so a
// value such as "8 " keeps its trailing space, and the name is always "Kişi " followed by that
// number.
QJsonObject user(const QString& enrollNumber, int privilege) {
    return QJsonObject{{QStringLiteral("enroll_number"), enrollNumber},
                       {QStringLiteral("name"), QStringLiteral("Kişi ") + enrollNumber},
                       {QStringLiteral("privilege"), privilege}};
}

// Bells 1..24 at n:00, day n % 8, n seconds; bytes 4 to 7 of every record all different.
ByteVector sampleBells() {
    // Each record starts at n * BellRecordSize, and bytes 0 to 3 are the hour, the minute, the day
    // and the seconds that the bell tests read back.
    ByteVector table = NewByteVector(BellTableSize);
    for (int n = 0; n < BellCount; ++n) {
        const int at = n * BellRecordSize;
        PutByte(table, at, n);
        PutByte(table, at + 1, 0);
        PutByte(table, at + 2, n % 8);
        PutByte(table, at + 3, n + 1);
        // Bytes 4 to 7 get 100 + 4n + k, so bell 1 has 104 to 107 and bell 24 has 196 to 199;
        // every value fits a byte, and any record written back at the wrong offset would show up
        // in sendBells.
        for (int k = 4; k < 8; ++k)
            PutByte(table, at + k, 100 + n * 4 + k);
    }
    return table;
}

// The emulator state holds the bell table as a hex string, and QByteArray::toHex writes lowercase
// hex pairs.
QString hexOf(const ByteVector& bytes) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()))
            .toHex());
}

// Inverse of hexOf for a value read from the emulator state; a value that is not a string gives an
// empty vector.
ByteVector bytesOf(const QJsonValue& hex) {
    const QByteArray b = QByteArray::fromHex(hex.toString().toLatin1());
    return ByteVector(b.begin(), b.end());
}

// Keeps the order of the state's users array, so comparisons also check that the remaining users
// keep their order.
QStringList enrollNumbers(const QJsonObject& state) {
    QStringList numbers;
    for (const QJsonValue v : state.value(QStringLiteral("users")).toArray())
        numbers << v.toObject().value(QStringLiteral("enroll_number")).toString();
    return numbers;
}

// One emulated terminal, the tap in front of it and an open session through the tap.
struct Terminal {
    EmulatorProcess emulator;
    std::unique_ptr<FrameTap> tap;
    DeviceSession session;

    // faults are passed to the emulator as command-line arguments, such as "--refuse" followed by
    // the name of a request.
    bool start(const QJsonObject& state, const QStringList& faults = {}) {
        EmulatorOptions options;
        options.arguments = faults;
        if (!emulator.start(state, options)) {
            qWarning() << emulator.errorText();
            return false;
        }
        // The tap listens on its own port and relays to the emulator; the session row below points
        // at the tap's port, so every request after log-in is recorded.
        tap = std::make_unique<FrameTap>(emulator.port());
        TerminalRecord row;
        row.terminalNo = QStringLiteral("1");
        row.name = QStringLiteral("Merkez");
        row.tip = QStringLiteral("ethernet");
        row.ip = QStringLiteral("127.0.0.1");
        row.netPort = QString::number(tap->port());
        row.password = QStringLiteral("0");
        // A failed log-in returns false with the tap already in place; callers stop at their
        // QVERIFY.
        if (!OpenSession(session, row))
            return false;
        tap->clear(); // the log-in is not part of what a test checks
        return true;
    }
    // Reads the emulator's current state, so a test sees the users and bells that remain after an
    // operation.
    QJsonObject state() const { return emulator.state(); }
};

// Expected confirm text. count is the number of users to be deleted, and which is the comma-joined
// list as built by each data row.
QString question(int count, const QString& which) {
    return QStringLiteral("%1 yönetici kullanıcı (yetki 2 ve 8) terminalden tamamen silinecek "
                          "(sicil no: %2). Devam edilsin mi?")
        .arg(count)
        .arg(which);
}

// Unless a test gives its own table, the terminal starts with sampleBells, and tests compare
// against that table to prove nothing was written.
QJsonObject stateWith(const QJsonArray& users, const ByteVector& bells = sampleBells()) {
    QJsonObject state = EmulatorProcess::defaultState();
    state.insert(QStringLiteral("users"), users);
    state.insert(QStringLiteral("bells"), hexOf(bells));
    return state;
}

// A terminal list of its own in folder, where the administrator cancel keeps its rows.
std::unique_ptr<TerminalRegistry> storeIn(const QTemporaryDir& folder) {
    QString error;
    // createStore takes the folder with a trailing slash; on failure the error is printed and
    // nullptr is returned, which callers check.
    if (!TerminalRegistry::createStore(folder.path() + QLatin1Char('/'), &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    return std::make_unique<TerminalRegistry>(folder.filePath(QStringLiteral("Data.db")));
}

} // namespace

class TestMaintenanceDevice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Resets the process-wide text formats before every test function, so each one starts from
    // default TextFormats.
    void init() { processTextFormats() = TextFormats(); }

    void readClock_data() {
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("shown");
        // Shows that the displayed clock drops every leading zero, from month and day down to
        // seconds.
        QTest::newRow("no leading zeros") << "2024-03-05 09:07:00"
                                          << "2024-3-5 9:7:0";
        QTest::newRow("end of year") << "2024-12-31 23:59:58"
                                     << "2024-12-31 23:59:58";
    }
    void readClock() {
        QFETCH(QString, clock);
        QFETCH(QString, shown);
        QJsonObject state = stateWith({});
        state.insert(QStringLiteral("clock"), clock);
        Terminal t;
        QVERIFY(t.start(state));
        ScriptedPrompt prompt;
        QVERIFY(readDeviceClock(t.session, prompt));
        QCOMPARE(prompt.texts(), QStringList{shown});
        // The terminal starts out holding the clock from this row's data.
        QCOMPARE(t.tap->requests(), QStringList{"get 10"}); // no busy or idle status
    }

    void setClockTakesComputerTime() {
        Terminal t;
        QVERIFY(t.start(stateWith({})));
        ScriptedPrompt prompt;
        // The allowed window runs from two seconds before the call to two seconds after it, which
        // leaves room for the round trip and the one-second resolution of the stored clock.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        QVERIFY(setDeviceClock(t.session, prompt));
        QCOMPARE(prompt.texts(), QStringList{"cihaz tarih saati ayarlandı.."});
        QCOMPARE(t.tap->requests(), QStringList{"set 10"});
        const QDateTime set =
            QDateTime::fromString(t.state().value(QStringLiteral("clock")).toString(),
                                  QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(set >= before && set <= QDateTime::currentDateTime().addSecs(2),
                 qPrintable(set.toString()));
    }

    void clockRefused_data() {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("shown");
        // refused names the device request that the emulator refuses, as data kind and selector.
        QTest::newRow("set") << true << "set_device_data:10"
                             << "HATA...tarih saat ayarlanamadı..";
        QTest::newRow("read") << false << "get_device_data:10"
                              << "Get the device time: Fail";
    }
    void clockRefused() {
        QFETCH(bool, set);
        QFETCH(QString, refused);
        QFETCH(QString, shown);
        Terminal t;
        QVERIFY(t.start(stateWith({}), {QStringLiteral("--refuse"), refused}));
        ScriptedPrompt prompt;
        // Each row calls only the operation it names, and either must report failure.
        QVERIFY(!(set ? setDeviceClock(t.session, prompt) : readDeviceClock(t.session, prompt)));
        QCOMPARE(prompt.texts(), QStringList{shown});
        // This is the clock of the default state; it is unchanged, so a refused set does not
        // change the clock.
        QCOMPARE(t.state().value(QStringLiteral("clock")).toString(),
                 QStringLiteral("2024-03-05 09:07:00"));
    }

    void adminCancel_data() {
        QTest::addColumn<QJsonArray>("users");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("listed");
        const QString done = QStringLiteral("Tüm Yöneticiler İptal Edildi....");
        // Every cancel sends this listing stretch, even when there are no users, because the
        // question is asked only after the list has been read.
        const QStringList listing{"busy", "get 14", "idle"};
        QTest::newRow("no users") << QJsonArray() << true << QStringList() << QStringList()
                                  << listing << QStringList() << 0;
        QTest::newRow("only an enroll user (4)")
            << QJsonArray{user("5", 4), user("6", 1)} << true << QStringList() << QStringList()
            << listing << QStringList{"5", "6"} << 2;
        // Only privileges 2 and 8 are asked about and deleted, each with its own "set 14" after
        // the idle status; users with 4, 16 and 1 stay.
        QTest::newRow("super and view users go, 4 and 16 stay")
            << QJsonArray{user("1", 2), user("2", 4), user("3", 8), user("4", 16), user("7", 1)}
            << true << QStringList{question(2, "1, 3")} << QStringList{done}
            << (listing + QStringList{"set 14", "set 14"}) << QStringList{"2", "4", "7"} << 5;
        // With a no answer, only the listing is sent, yet the listed rows are still written to the
        // store.
        QTest::newRow("answered no: nothing deleted")
            << QJsonArray{user("1", 2), user("3", 8)} << false << QStringList{question(2, "1, 3")}
            << QStringList() << listing << QStringList{"1", "3"} << 2;
        // The terminal knows no user "8": only the second deletion succeeds.
        QTest::newRow("only the second deletion succeeds")
            << QJsonArray{user("8 ", 2), user("9", 8)} << true << QStringList{question(2, "8, 9")}
            << QStringList{done} << (listing + QStringList{"set 14", "set 14"}) << QStringList{"8 "}
            << 2;
        // Enroll number 0 addresses every user: it must never be sent as one deletion.
        QTest::newRow("administrator numbered 0 is not sent")
            << QJsonArray{user("0", 2), user("3", 8), user("5", 1)} << true
            << QStringList{question(1, "3")} << QStringList{done}
            << (listing + QStringList{"set 14"}) << QStringList{"0", "5"} << 3;
        QStringList many;
        QJsonArray twelve;
        // Twelve administrators: the question names the first ten and ends with ", ...", while the
        // count still says 12.
        for (int i = 1; i <= 12; ++i) {
            twelve.append(user(QString::number(i), 2));
            many << QString::number(i);
        }
        QTest::newRow("a long list is cut in the question")
            << twelve << false << QStringList{question(12, many.mid(0, 10).join(", ") + ", ...")}
            << QStringList() << listing << many << 12;
    }
    void adminCancel() {
        QFETCH(QJsonArray, users);
        QFETCH(bool, answer);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, left);
        QFETCH(int, listed);
        QTemporaryDir folder;
        QString error;
        QVERIFY2(TerminalRegistry::createStore(folder.path() + QLatin1Char('/'), &error),
                 qPrintable(error));
        TerminalRegistry store(folder.filePath(QStringLiteral("Data.db")));
        // Rows of an earlier run are scratch: they must not be deleted again.
        QSqlQuery old(store.database());
        // The row is given No 0, so it would collide with the first listed row if the cancel did
        // not clear it; the loop below shows it is gone.
        QVERIFY(old.exec(QStringLiteral(
            "insert into ENROLLINFO (No, EnNo, Fp, Priv) values (0, '77', '1', '2')")));

        Terminal t;
        QVERIFY(t.start(stateWith(users)));
        ScriptedPrompt prompt;
        prompt.answerConfirm(answer);
        cancelAdministrators(t.session, store.database(), prompt);
        QCOMPARE(prompt.texts(ScriptedPrompt::Kind::Confirm), questions);
        QCOMPARE(prompt.texts(ScriptedPrompt::Kind::Message), messages);
        // The tap's log holds only request names, so this shows the status wrap and how many
        // deletions were sent.
        QCOMPARE(t.tap->requests(), requests);
        QCOMPARE(enrollNumbers(t.state()), left);

        QSqlQuery rows(store.database());
        // Every listed user, administrator or not, is stored in listing order from No 0 with Fp
        // "1" and its privilege as a number string.
        QVERIFY(rows.exec(QStringLiteral("select No, EnNo, Fp, Priv from ENROLLINFO order by No")));
        int count = 0;
        while (rows.next()) {
            const QJsonObject u = users.at(count).toObject();
            QCOMPARE(rows.value(0).toInt(), count);
            QCOMPARE(rows.value(1).toString(), u.value(QStringLiteral("enroll_number")).toString());
            QCOMPARE(rows.value(2).toString(), QStringLiteral("1"));
            QCOMPARE(rows.value(3).toString(),
                     QString::number(u.value(QStringLiteral("privilege")).toInt()));
            ++count;
        }
        // The count matches the terminal's list exactly, so the inserted '77' row did not survive.
        QCOMPARE(count, listed);
    }

    // The deletions of a terminal 10 ms away (in memory) go pipelined two at a time: all of
    // them, one refused (the terminal lacks "8"), the link cut at the first one. What is not
    // confirmed is said, and is not counted as deleted.
    void adminCancelFarAway_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QStringList>("left");
        const QString done = QStringLiteral("Tüm Yöneticiler İptal Edildi....");
        // Users 1, 3, 5 and 7 have privileges 2 or 8 and are deleted, which gives 4, and only "2"
        // stays.
        QTest::newRow("in order") << "" << QStringList{done} << 4 << QStringList{"2"};
        // The fifth user becomes "8 " with privilege 8; its deletion is refused, so 3 are counted
        // and "8 " remains.
        QTest::newRow("one refused")
            << "refuse" << QStringList{done} << 3 << QStringList{"2", "8 "};
        // A deleted value of -1 marks the row where cancelAdministrators must throw instead of
        // returning a count.
        QTest::newRow("link cut") << "cut"
                                  << QStringList{"Bağlantı koptu: 0 yönetici silindi; \"1\" ve "
                                                 "sonrakiler silinmemiş olabilir."}
                                  << -1 << QStringList{"2", "3", "5", "7"};
    }
    void adminCancelFarAway() {
        QFETCH(QString, fault);
        QFETCH(QStringList, messages);
        QFETCH(int, deleted);
        QFETCH(QStringList, left);
        QJsonObject state = EmulatorProcess::defaultState();
        state.insert("users", QJsonArray{user("1", 2), user("2", 4), user("3", 8), user("5", 2),
                                         user(fault == "refuse" ? "8 " : "7", 8)});
        EmulatorOptions options;
        options.arguments = QStringList{"--latency", "10"};
        // The emulator closes the link on the first deletion request, so no deletion is confirmed.
        if (fault == "cut")
            options.arguments << "--close-after"
                              << "0"
                              << "--close-on"
                              << "set_device_data:14";
        // This test uses EmulatorLink with a latency of 10 ms instead of the tap.
        EmulatorLink emulator;
        QVERIFY2(emulator.start(state, options), qPrintable(emulator.errorText()));
        DeviceSession session;
        QVERIFY(openSession(session, emulator, 2));
        QTemporaryDir folder;
        QString error;
        QVERIFY2(TerminalRegistry::createStore(folder.path() + QLatin1Char('/'), &error),
                 qPrintable(error));
        TerminalRegistry store(folder.filePath(QStringLiteral("Data.db")));
        ScriptedPrompt prompt;
        prompt.answerConfirm(true);
        if (deleted < 0)
            QVERIFY_THROWS_EXCEPTION(DeviceError,
                                     cancelAdministrators(session, store.database(), prompt));
        else
            QCOMPARE(cancelAdministrators(session, store.database(), prompt), deleted);
        QCOMPARE(prompt.texts(ScriptedPrompt::Kind::Message), messages);
        // The state is read after the emulator is stopped, once every pipelined request has been
        // handled.
        emulator.stop();
        QStringList remaining = enrollNumbers(emulator.state());
        remaining.removeAll("1"); // after a cut: read by the terminal, deleted or not
        QCOMPARE(remaining, left);
    }

    void adminCancelRefusals_data() {
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("requests");
        // When the busy status is refused, nothing else is sent, not even the idle status.
        QTest::newRow("busy refused")
            << "set_device_data:16"
            << QStringList{"Setting device communication status to busy: Fail."}
            << QStringList{"busy"};
        // When the listing is refused, the idle status is still sent, and no question is asked.
        QTest::newRow("listing refused")
            << "get_device_data:14" << QStringList{"get all enroll: Fail"}
            << QStringList{"busy", "get 14", "idle"};
    }
    void adminCancelRefusals() {
        QFETCH(QString, refused);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, requests);
        QTemporaryDir folder;
        QString error;
        QVERIFY(TerminalRegistry::createStore(folder.path() + QLatin1Char('/'), &error));
        TerminalRegistry store(folder.filePath(QStringLiteral("Data.db")));
        Terminal t;
        QVERIFY(t.start(stateWith({user("1", 2)}), {QStringLiteral("--refuse"), refused}));
        ScriptedPrompt prompt;
        prompt.answerConfirm(true);
        // Both refusals return 0 deletions, and the terminal keeps its one administrator.
        QCOMPARE(cancelAdministrators(t.session, store.database(), prompt), 0);
        QCOMPARE(prompt.texts(), messages);
        QCOMPARE(t.tap->requests(), requests);
        QCOMPARE(enrollNumbers(t.state()), QStringList{"1"});
    }

    void adminCancelDatabaseErrorLeavesTerminalIdle() {
        QTemporaryDir folder;
        QString error;
        QVERIFY(TerminalRegistry::createStore(folder.path() + QLatin1Char('/'), &error));
        TerminalRegistry store(folder.filePath(QStringLiteral("Data.db")));
        // A trigger stands for a store that refuses the rows.
        QSqlQuery q(store.database());
        // The trigger aborts every insert into ENROLLINFO with "disk full", so storing the listed
        // rows fails.
        QVERIFY(q.exec(QStringLiteral("create trigger full before insert on ENROLLINFO "
                                      "begin select raise(abort, 'disk full'); end")));
        Terminal t;
        QVERIFY(t.start(stateWith({user("1", 2)})));
        ScriptedPrompt prompt;
        // The database error comes out as std::runtime_error and not as DeviceError.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 cancelAdministrators(t.session, store.database(), prompt));
        // The idle status is still sent after the failed store, and no deletion follows it.
        QCOMPARE(t.tap->requests(), (QStringList{"busy", "get 14", "idle"}));
        // comm_status 0 in the emulator state is the idle status, left in place after the failure.
        QCOMPARE(t.state().value(QStringLiteral("comm_status")).toInt(), 0);
        QCOMPARE(enrollNumbers(t.state()), QStringList{"1"});
    }

    void wipe_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("left");
        // A yes sends the busy status, one "set 14" and the idle status, and removes all users.
        QTest::newRow("yes") << true << "" << QStringList{"Tüm datalar silindi..."}
                             << QStringList{"busy", "set 14", "idle"} << QStringList();
        // A no sends nothing at all, because the question comes before the busy status.
        QTest::newRow("no") << false << "" << QStringList() << QStringList()
                            << QStringList{"1", "2"};
        // A refused wipe still sends the idle status and shows the error message, and both users
        // stay.
        QTest::newRow("refused") << true << "set_device_data:14"
                                 << QStringList{"Hata!!!Silinemedi...."}
                                 << QStringList{"busy", "set 14", "idle"} << QStringList{"1", "2"};
    }
    void wipe() {
        QFETCH(bool, answer);
        QFETCH(QString, refused);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, left);
        Terminal t;
        QStringList faults;
        if (!refused.isEmpty())
            faults << QStringLiteral("--refuse") << refused;
        QVERIFY(t.start(stateWith({user("1", 1), user("2", 2)}), faults));
        ScriptedPrompt prompt;
        prompt.answerConfirm(answer);
        // Only the yes row returns true: it is the only one with a message and no refusal.
        QCOMPARE(wipeAllEnrollments(t.session, prompt), messages.size() == 1 && refused.isEmpty());
        QCOMPARE(prompt.texts(ScriptedPrompt::Kind::Confirm),
                 QStringList{"Seçili Terminaldeki Tüm Parmakizlerini Silmek İstiyor musunuz...?"});
        QCOMPARE(prompt.texts(ScriptedPrompt::Kind::Message), messages);
        QCOMPARE(t.tap->requests(), requests);
        QCOMPARE(enrollNumbers(t.state()), left);
    }

    void wipeRefusedWithoutLink_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("never connected") << "never";
        QTest::newRow("disconnected") << "closed";
        QTest::newRow("link lost") << "lost";
    }
    void wipeRefusedWithoutLink() {
        QFETCH(QString, link);
        Terminal t;
        QVERIFY(t.start(stateWith({user("1", 1)})));
        DeviceSession neverConnected;
        // The "never" row uses a session that was never opened, while the other rows use the
        // terminal's own session.
        DeviceSession& session = link == QLatin1String("never") ? neverConnected : t.session;
        if (link == QLatin1String("closed"))
            t.session.CloseSession();
        if (link == QLatin1String("lost")) {
            t.tap.reset(); // the relay goes: the next call finds the link broken
            ScriptedPrompt ignored;
            // This first call runs into the broken link and throws, so the session learns that the
            // link is lost before the wipe is tried.
            QVERIFY_THROWS_EXCEPTION(DeviceError, readDeviceClock(t.session, ignored));
        }
        ScriptedPrompt prompt;
        prompt.answerConfirm(true);
        // Without a link the wipe returns false and shows one warning before asking anything, so
        // no confirm appears and no request is sent.
        QVERIFY(!wipeAllEnrollments(session, prompt));
        QCOMPARE(prompt.texts(ScriptedPrompt::Kind::Confirm), QStringList());
        QCOMPARE(prompt.texts(ScriptedPrompt::Kind::Warning).size(), 1);
        // In the "lost" row the tap has been destroyed, so only the other rows check that no
        // request went out.
        if (t.tap)
            QCOMPARE(t.tap->requests(), QStringList());
        QCOMPARE(enrollNumbers(t.state()), QStringList{"1"});
    }

    void adminCancelLinkLost() {
        QTemporaryDir folder;
        QString error;
        QVERIFY(TerminalRegistry::createStore(folder.path() + QLatin1Char('/'), &error));
        TerminalRegistry store(folder.filePath(QStringLiteral("Data.db")));
        Terminal t;
        QVERIFY(t.start(stateWith({user("1", 2), user("2", 8)}),
                        {QStringLiteral("--close-on"), QStringLiteral("get_device_data:14"),
                         QStringLiteral("--close-after"), QStringLiteral("5")}));
        ScriptedPrompt prompt;
        prompt.answerConfirm(true);
        // The link closes while the listing is being read, so the cancel throws DeviceError.
        QVERIFY_THROWS_EXCEPTION(DeviceError,
                                 cancelAdministrators(t.session, store.database(), prompt));
        // After the throw the session is no longer open, no text was shown and both administrators
        // remain.
        QVERIFY(!t.session.isOpen());
        QCOMPARE(prompt.texts(), QStringList());
        QCOMPARE(enrollNumbers(t.state()), (QStringList{"1", "2"}));
    }

    void readBellsFromTerminal() {
        Terminal t;
        QVERIFY(t.start(stateWith({})));
        ScriptedPrompt prompt;
        const std::optional<BellList> bells = readBells(t.session, prompt);
        QVERIFY(bells);
        QCOMPARE(prompt.texts(), QStringList());
        // Reading bells is wrapped in the busy and idle statuses, with one table read ("get 2")
        // between them.
        QCOMPARE(t.tap->requests(), (QStringList{"busy", "get 2", "idle"}));
        // Record 9 of sampleBells is hour 9, minute 0, day 9 % 8 = 1 and 10 seconds.
        QCOMPARE((*bells)[9], (Bell{9, 0, 1, 10}));
        // The row's time is zero-padded and ends in ":00" for seconds.
        QCOMPARE(bellRowFor((*bells)[9]).time, QStringLiteral("09:00:00"));
    }

    void readBadBellFillsNothing() {
        ByteVector table = sampleBells();
        // The offset is 6 * 8 + 1 = 49, the minute byte of the seventh record, shown to the user
        // as "Zil 7".
        PutByte(table, 6 * BellRecordSize + 1, 60); // bell 7: minute 60
        Terminal t;
        QVERIFY(t.start(stateWith({}, table)));
        ScriptedPrompt prompt;
        // One bad record fails the whole read: readBells returns nothing, and one error names the
        // bell.
        QVERIFY(!readBells(t.session, prompt));
        QCOMPARE(t.tap->requests(), (QStringList{"busy", "get 2", "idle"}));
        const QStringList errors = prompt.texts(ScriptedPrompt::Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("Zil 7:")), qPrintable(errors.first()));
    }

    void sendBells() {
        Terminal t;
        QVERIFY(t.start(stateWith({})));
        ScriptedPrompt prompt;
        BellRows rows;
        // Times are unpadded "h:m:45", and the day is -1 at n = 8 and n = 17, otherwise n % 8;
        // durations run from 250 to 273.
        for (int n = 0; n < BellCount; ++n)
            rows[static_cast<std::size_t>(n)] =
                BellRow{QStringLiteral("%1:%2:45").arg(23 - n).arg(n * 2), n % 9 == 8 ? -1 : n % 8,
                        QString::number(250 + n)};
        // The leading :: calls the free function, because this test slot has the same name.
        QVERIFY(::sendBells(t.session, rows, prompt));
        QCOMPARE(prompt.texts(), QStringList{"Zil saatleri yüklendi"});
        // The table is read ("get 2") before it is written ("set 2"), so the bytes each row does
        // not cover can be kept.
        QCOMPARE(t.tap->requests(), (QStringList{"busy", "get 2", "set 2", "idle"}));
        const ByteVector sent = bytesOf(t.state().value(QStringLiteral("bells")));
        const ByteVector before = sampleBells();
        QCOMPARE(sent.size(), before.size());
        for (int n = 0; n < BellCount; ++n) {
            const auto at = static_cast<std::size_t>(n * BellRecordSize);
            QCOMPARE(int(sent[at]), 23 - n);
            QCOMPARE(int(sent[at + 1]), n * 2); // seconds dropped
            // A day of -1 goes out as 255.
            QCOMPARE(int(sent[at + 2]), n % 9 == 8 ? 255 : n % 8);
            // For example n = 6 gives 256, which becomes 0, and n = 23 gives 273, which becomes
            // 17.
            QCOMPARE(int(sent[at + 3]), (250 + n) & 0xFF); // 256 is sent as 0
            for (std::size_t k = 4; k < 8; ++k)
                QCOMPARE(sent[at + k], before[at + k]);
        }
    }

    void freshWindowCannotBeSent() {
        Terminal t;
        QVERIFY(t.start(stateWith({})));
        ScriptedPrompt prompt;
        // An empty BellRows stands for a fresh window with every field blank.
        QVERIFY(!::sendBells(t.session, BellRows{}, prompt));
        // The table is read before the rows are checked, but nothing is written, and the idle
        // status is still sent.
        QCOMPARE(t.tap->requests(), (QStringList{"busy", "get 2", "idle"}));
        QCOMPARE(prompt.texts(ScriptedPrompt::Kind::Message),
                 QStringList{"HATA!!!! yüklenemedi...."});
        const QStringList errors = prompt.texts(ScriptedPrompt::Kind::Error);
        QCOMPARE(errors.size(), 1);
        // Checking stops at the first bad row, so exactly one error is shown and it names bell 1.
        QVERIFY2(errors.first().startsWith(QStringLiteral("Zil 1:")), qPrintable(errors.first()));
        QCOMPARE(bytesOf(t.state().value(QStringLiteral("bells"))), sampleBells());
        QCOMPARE(t.state().value(QStringLiteral("comm_status")).toInt(), 0);
    }

    // What each request went with: the terminals of this family take the idle status with the
    // property of the stretch's last request (after a bell table was read for a write: the
    // table's selector, even when nothing was written).
    void requestProperties_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("requests");
        // Hex for the ASCII text "0"; requests(true) adds each request's property in hex after its
        // name.
        const QString all = QStringLiteral("30"); // enroll number "0"
        QTest::newRow("bells read")
            << "read bells" << QStringList{"busy 0000", "get 2 0000", "idle 0000"};
        QTest::newRow("bells sent")
            << "send bells"
            << QStringList{"busy 0000", "get 2 0000", "set 2 41000000", "idle 41000000"};
        QTest::newRow("bells not sent")
            << "send no bells" << QStringList{"busy 0000", "get 2 0000", "idle 41000000"};
        // A wipe carries the empty property "0000" on every request.
        QTest::newRow("wipe") << "wipe" << QStringList{"busy 0000", "set 14 0000", "idle 0000"};
        QTest::newRow("administrators")
            << "cancel administrators"
            << QStringList{"busy 0000", "get 14 " + all, "idle " + all, "set 14 " + all};
        // The clock requests have no busy or idle status around them.
        QTest::newRow("clock") << "clock" << QStringList{"get 10 0000", "set 10 0000"};
    }
    void requestProperties() {
        QFETCH(QString, operation);
        QFETCH(QStringList, requests);
        Terminal t;
        QVERIFY(t.start(stateWith({user("1", 2), user("2", 1)})));
        QTemporaryDir folder;
        const std::unique_ptr<TerminalRegistry> store = storeIn(folder);
        QVERIFY(store);
        ScriptedPrompt prompt;
        prompt.answerConfirm(true);
        BellRows rows;
        // Times without seconds such as "08:30" are accepted for sending.
        rows.fill(BellRow{QStringLiteral("08:30"), 0, QStringLiteral("5")});
        if (operation == QLatin1String("read bells"))
            QVERIFY(readBells(t.session, prompt));
        else if (operation == QLatin1String("send bells"))
            QVERIFY(::sendBells(t.session, rows, prompt));
        else if (operation == QLatin1String("send no bells"))
            QVERIFY(!::sendBells(t.session, BellRows{}, prompt));
        else if (operation == QLatin1String("wipe"))
            QVERIFY(wipeAllEnrollments(t.session, prompt));
        else if (operation == QLatin1String("cancel administrators"))
            QCOMPARE(cancelAdministrators(t.session, store->database(), prompt), 1);
        else {
            // The default row runs both clock operations, read and then set, on one session.
            QVERIFY(readDeviceClock(t.session, prompt));
            QVERIFY(setDeviceClock(t.session, prompt));
        }
        QCOMPARE(t.tap->requests(true), requests);
    }

    void bellsRefused_data() {
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("busy refused")
            << "set_device_data:16"
            << QStringList{"Setting device communication status to busy: Fail.",
                           "HATA!!!! yüklenemedi...."}
            << QStringList{"busy"};
        QTest::newRow("table read refused")
            << "get_device_data:2" << QStringList{"Get alarm: Fail", "HATA!!!! yüklenemedi...."}
            << QStringList{"busy", "get 2", "idle"};
        QTest::newRow("table write refused")
            << "set_device_data:2" << QStringList{"HATA!!!! yüklenemedi...."}
            << QStringList{"busy", "get 2", "set 2", "idle"};
    }
    void bellsRefused() {
        QFETCH(QString, refused);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, requests);
        Terminal t;
        QVERIFY(t.start(stateWith({}), {QStringLiteral("--refuse"), refused}));
        ScriptedPrompt prompt;
        BellRows rows;
        rows.fill(BellRow{QStringLiteral("08:00"), 0, QStringLiteral("5")});
        QVERIFY(!::sendBells(t.session, rows, prompt));
        QCOMPARE(prompt.texts(), messages);
        QCOMPARE(t.tap->requests(), requests);
        // The terminal's table is unchanged in every refusal row.
        QCOMPARE(bytesOf(t.state().value(QStringLiteral("bells"))), sampleBells());
    }

    void linkLostDuringSend() {
        Terminal t;
        // The emulator closes the link while the table is being read for the send.
        QVERIFY(t.start(stateWith({}),
                        {QStringLiteral("--close-on"), QStringLiteral("get_device_data:2"),
                         QStringLiteral("--close-after"), QStringLiteral("3")}));
        ScriptedPrompt prompt;
        BellRows rows;
        rows.fill(BellRow{QStringLiteral("08:00"), 0, QStringLiteral("5")});
        // Losing the link throws DeviceError instead of returning false, and no message is shown,
        // while the table stays as it was.
        QVERIFY_THROWS_EXCEPTION(DeviceError, ::sendBells(t.session, rows, prompt));
        QCOMPARE(bytesOf(t.state().value(QStringLiteral("bells"))), sampleBells());
        QCOMPARE(prompt.texts(ScriptedPrompt::Kind::Message), QStringList());
    }
};

// These tests create no widgets, so they run without a GUI application.
QTEST_GUILESS_MAIN(TestMaintenanceDevice)
#include "test_maintenance_device.moc"
