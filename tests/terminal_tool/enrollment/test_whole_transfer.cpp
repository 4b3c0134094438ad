// A terminal's whole enrollment to a backup file and back, the listings of the "TÜM DATA" page,
// and the backup and restore commands, against emulated terminals.
#include "cli/commands.h"
#include "emulator_link.h"
#include "enroll_fixture.h"
#include "scripted_prompt.h"
#include "terminal_registry.h"
#include "test_files.h"
#include "whole_transfer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace enroll_test;

namespace {

const QList<TerminalUser> kThree = {
    {"1", "Ali", 1, "", "", {0}},
    {"5", "Şule Öztürk", 16, "", "12345678", {0, 3}},
    {"8", "Can", 32, "4711", "", {}},
};

// Builds emulator options that make the emulated terminal refuse one operation, named as the tests
// name it, such as "get_user_data:1:2" or "get_device_data:14".
EmulatorOptions refusing(const QString& operation) {
    EmulatorOptions options;
    options.arguments = QStringList{"--refuse", operation};
    return options;
}

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// equal to an empty one; callers that must tell them apart check QFile::exists separately.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One transfer with its own window state, as the enrollment window would hold it.
struct Page {
    // Holds what the transfer leaves behind: the tests read loadedUsers and wholeSet from it, and
    // listings must leave both empty.
    EnrollState state;
    EnrollRowTable rows;
    // Memo lines the transfer writes, one per received user; tests seed an earlier line to see
    // whether it is replaced or kept.
    LineCollector memo;
    // Records each message the transfer shows, in order, so tests compare the full list instead of
    // answering dialogs.
    ScriptedPrompt prompt;
    PdksNames names;
    // Builds a new WholeTransfer over this page's members on each call, so state, rows and memo
    // carry over between transfers made from the same Page, as when a backup is loaded and its
    // ticked rows are written later.
    WholeTransfer transfer(DeviceSession& session) {
        return WholeTransfer(session, state, rows, memo, prompt, names, false);
    }
};

// Builds a backup-file user with only a number and a name; the number is copied into the first
// enrollment too, which relies on CoUserExt giving at least one, since front() on an empty vector
// is undefined.
UserPtr fileUser(const QString& number, const QString& name) {
    UserPtr u = CoUserExt();
    u->EnrollNumber = number;
    u->UserName = name;
    u->Enrolls.front().EnrollNumber = number;
    return u;
}

} // namespace

// Qt Test case: each private slot is one test, and a slot with the _data suffix supplies the rows
// its namesake is run once for.
class TestWholeTransfer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What each request goes with: a list leaves its number in the property the details and the
    // idle status go with, unless it lists every user for the rows only.
    void requestProperties_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("requests");
        // Receiving kThree reads the list, then one detail request per user, three in all, each
        // with the list's property, and ends idle with that same property.
        QTest::newRow("receive all")
            << "receive" << QStringList{"busy 0000", "get 14 30", "user 1 30",
                                        "user 1 30", "user 1 30", "idle 30"};
        // Listing alone ends idle with 0000, because its number is not kept for details that never
        // follow.
        QTest::newRow("list all") << "list" << QStringList{"busy 0000", "get 14 30", "idle 0000"};
        QTest::newRow("one user") << "one"
                                  << QStringList{"busy 0000", "get 14 35", "user 1 35", "idle 35"};
        // Sending reads no list, so both user writes and the idle status carry 0000; the two
        // writes are the two users of the backup saved below.
        QTest::newRow("send") << "send"
                              << QStringList{"busy 0000", "user 1 0000", "user 1 0000",
                                             "idle 0000"};
    }
    void requestProperties() {
        QFETCH(QString, operation);
        QFETCH(QStringList, requests);
        QTemporaryDir dir;
        const QString backup = dir.filePath("allenroll.fpt");
        // Saved before any branch runs because only the send row reads it; the file's two users
        // are unrelated to the three on the terminal.
        QVERIFY(CoEnrollFile()->SaveAllEnrolls(backup,
                                               {fileUser("9", "Dokuz"), fileUser("4", "Dört")}));
        EmulatorProcess emulator;
        std::unique_ptr<FrameTap> tap;
        DeviceSession session;
        // Starts the emulator behind a tap that records every request the session sends, for the
        // comparison at the end.
        QVERIFY(startTapped(emulator, tap, session, stateWith(kThree)));
        Page page;
        WholeTransfer transfer = page.transfer(session);
        if (operation == "receive") {
            QVERIFY(transfer.receiveAll(dir.filePath("received.fpt"), QString()));
        } else if (operation == "list") {
            QVERIFY(transfer.listOnly());
        } else if (operation == "one") {
            QVERIFY(transfer.oneUser("5"));
        } else {
            // Loading the backup fills and ticks one row per file user, so writing the ticked rows
            // sends both users.
            QVERIFY(transfer.loadBackup(backup));
            QVERIFY(transfer.writeTickedRows());
        }
        QCOMPARE(tap->requests(true), requests);
    }

    void receiveAll() {
        EmulatorProcess emulator;
        DeviceSession session;
        QVERIFY(startAndConnect(emulator, session, stateWith(kThree)));
        QTemporaryDir dir;
        const QString backup = dir.filePath("allenroll.fpt");
        Page page;
        // Receiving must replace this earlier memo line, leaving only one line per received user.
        page.memo.addLine("from before");
        QVERIFY(page.transfer(session).receiveAll(backup, dir.filePath("Settings.ini")));
        QCOMPARE(page.prompt.texts(), QStringList({"Tüm data alındı...."}));
        QCOMPARE(page.memo.lines(), QStringList({"1 Ali", "5 Şule Öztürk", "8 Can"}));
        QCOMPARE(page.rows.rowCount(), 3);
        const QStringList five = page.rows.rows().at(1).columns;
        // User 5 sits in row 1, whose first column reads "2", so rows are numbered from 1; its two
        // enrolled fingers, indexes 0 and 3, show as "Y" in their columns.
        QCOMPARE(five, QStringList({"2", "5", "Şule Öztürk", "Y", "N", "N", "Y", "N", "N", "N", "N",
                                    "N", "N", "N", "Y", "Customer"}));
        // Row 2 is user 8: its privilege column stays empty while its password column reads "Y"
        // for the password "4711".
        QCOMPARE(page.rows.text(2, ColPrivilege), QString());
        QCOMPARE(page.rows.text(2, ColPwd), QStringLiteral("Y"));
        // Received rows start unticked, unlike rows loaded from a backup file.
        QVERIFY(!page.rows.isTicked(0));
        QCOMPARE(page.state.loadedUsers.size(), std::size_t(3));
        QCOMPARE(page.state.wholeSet, page.state.loadedUsers);

        std::vector<UserPtr> back;
        QVERIFY(CoEnrollFile()->LoadAllEnrolls(backup, back));
        QCOMPARE(back.size(), std::size_t(3));
        ByteVector fingers = fingerprintTemplate(50);
        const ByteVector third = fingerprintTemplate(53);
        // User 5's fingers {0, 3} come back as one buffer: the template for 50 followed by the one
        // for 53, in finger order.
        fingers.insert(fingers.end(), third.begin(), third.end());
        QCOMPARE(back[1]->Enrolls.front().FingerprintData, fingers);
        QCOMPARE(back[2]->Enrolls.front().Password, QStringLiteral("4711"));
        // No leftover file with the ".new" suffix may remain beside the backup once receiving
        // succeeds.
        QVERIFY(!QFile::exists(backup + ".new"));
        QCOMPARE(fileMode(backup), 0600); // every user's fingerprints
        // The terminal is back to status 0 after the transfer.
        QCOMPARE(emulator.state().value("comm_status").toInt(), 0);
    }

    // User 2's detail read is refused: rows for user 1 only, the failure, and the last good
    // backup stays as it was (or no backup appears).
    void detailReadFailureKeepsLastBackup_data() {
        QTest::addColumn<QByteArray>("earlier");
        QTest::newRow("earlier backup") << QByteArray("the last good backup");
        QTest::newRow("no earlier backup") << QByteArray();
    }
    void detailReadFailureKeepsLastBackup() {
        QFETCH(QByteArray, earlier);
        EmulatorProcess emulator;
        DeviceSession session;
        // Each user has one finger so every detail read carries data; the refusal hits the second
        // of the three.
        const QList<TerminalUser> users = {{"1", "Bir", 1, "", "", {0}},
                                           {"2", "İki", 1, "", "", {1}},
                                           {"3", "Üç", 1, "", "", {2}}};
        QVERIFY(
            startAndConnect(emulator, session, stateWith(users), refusing("get_user_data:1:2")));
        QTemporaryDir dir;
        const QString backup = dir.filePath("allenroll.fpt");
        // The "no earlier backup" row writes nothing, so the folder starts empty.
        if (!earlier.isEmpty()) {
            QFile file(backup);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
        Page page;
        // The failed receive returns false and shows two messages, the library's failure text and
        // then the page's own error line.
        QVERIFY(!page.transfer(session).receiveAll(backup, dir.filePath("Settings.ini")));
        QCOMPARE(page.prompt.texts(),
                 QStringList({"Get all enroll data fail", "HATA!!!!data alınamadı.."}));
        QCOMPARE(page.rows.rowCount(), 1);
        QCOMPARE(page.rows.text(0, ColUserId), QStringLiteral("1"));
        QCOMPARE(QFile::exists(backup), !earlier.isEmpty());
        QCOMPARE(readFile(backup), earlier);
        // Counting the folder's files shows that neither a partial backup, a temporary file nor
        // Settings.ini was left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), earlier.isEmpty() ? 0 : 1);
        QCOMPARE(emulator.state().value("comm_status").toInt(), 0);
    }

    // The link breaks during user 2's detail read: the error ends the operation, the last good
    // backup stays, and the idle status that can no longer be sent does not hide the error.
    void linkLostKeepsLastBackup() {
        EmulatorProcess emulator;
        DeviceSession session;
        EmulatorOptions options;
        // The emulator closes the link while user 5, the second of kThree, has its detail read.
        options.arguments = QStringList{"--close-on", "get_user_data:1:5", "--close-after", "3"};
        QVERIFY(startAndConnect(emulator, session, stateWith(kThree), options));
        QTemporaryDir dir;
        const QString backup = dir.filePath("allenroll.fpt");
        QFile earlier(backup);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("good");
        earlier.close();
        Page page;
        // A broken link surfaces as a DeviceError thrown out of receiveAll, not as a false result.
        QVERIFY_THROWS_EXCEPTION(DeviceError, page.transfer(session).receiveAll(backup, QString()));
        QCOMPARE(page.rows.rowCount(), 1);
        // No message is shown at all, the failure travelling only as the exception.
        QVERIFY(page.prompt.texts().isEmpty());
        QCOMPARE(readFile(backup), QByteArray("good"));
    }

    // Receive all and send all with terminals 10 ms away (in memory), requests pipelined three
    // at a time: in order, user 5 refused, the link cut at user 5. Users before a failure are
    // done, and after a cut nothing the terminal did not read.
    void wholeTransferFarAway_data() {
        QTest::addColumn<bool>("send");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("done"); // rows filled, or users on the target
        const QStringList all = {"1", "2", "3", "4", "5", "6", "7", "8"};
        const QStringList four = {"1", "2", "3", "4"};
        QTest::newRow("receive all") << false << "" << QStringList{"Tüm data alındı...."} << all;
        QTest::newRow("receive all, one refused")
            << false << "refuse"
            << QStringList{"Get all enroll data fail", "HATA!!!!data alınamadı.."} << four;
        QTest::newRow("receive all, link cut") << false << "cut" << QStringList{} << four;
        QTest::newRow("send all") << true << "" << QStringList{"Tüm data cihaza yüklendi..."}
                                  << all;
        QTest::newRow("send all, one refused")
            << true << "refuse"
            << QStringList{"set all enroll data fail: kullanıcı 5 (U5)",
                           "7 kullanıcı cihaza yazıldı; yazılamayan 1 kullanıcı: 5 (U5)."}
            << QStringList{"1", "2", "3", "4", "6", "7", "8"};
        QTest::newRow("send all, link cut")
            << true << "cut"
            << QStringList{"Bağlantı koptu: ilk 4 kullanıcıdan 4 tanesi cihaza yazıldı; 5 (U5) ve "
                           "sonrakiler yazılmamış olabilir."}
            << four;
    }
    void wholeTransferFarAway() {
        QFETCH(bool, send);
        QFETCH(QString, fault);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, done);
        QList<TerminalUser> eight;
        // Eight users, each with fingers 0 and 3, so every complete user carries exactly two
        // fingerprints.
        for (int n = 1; n <= 8; ++n)
            eight.append({QString::number(n), QStringLiteral("U%1").arg(n), 1, "", "", {0, 3}});
        // The fault always hits user 5: its detail read when receiving, its write when sending.
        const QString item = send ? "set_user_data:1:5" : "get_user_data:1:5";
        EmulatorOptions far;
        far.arguments = QStringList{"--latency", "10"};
        EmulatorOptions faulty = far;
        if (fault == "refuse")
            faulty.arguments << "--refuse" << item;
        if (fault == "cut")
            faulty.arguments << "--close-after"
                             << "0"
                             << "--close-on" << item;
        QTemporaryDir dir;
        const QString backup = dir.filePath("allenroll.fpt");
        EmulatorLink source;
        // When sending, the source runs without the fault so a clean backup exists; the fault then
        // goes to the target.
        QVERIFY2(source.start(stateWith(eight), send ? far : faulty),
                 qPrintable(source.errorText()));
        DeviceSession from;
        QVERIFY(openSession(from, source, 3));
        Page page;
        const auto receive = [&] { return page.transfer(from).receiveAll(backup, QString()); };
        // Only the cut receive throws; any send row gets a clean receive and so true, while a
        // receive returns true only without a fault.
        if (!send && fault == "cut")
            QVERIFY_THROWS_EXCEPTION(DeviceError, receive());
        else
            QCOMPARE(receive(), send || fault.isEmpty());
        // For receive rows the check ends here: with a fault only users 1 to 4 get rows, though
        // requests were pipelined past user 5.
        if (!send) {
            QCOMPARE(page.prompt.texts(), messages);
            QStringList rows;
            for (int row = 0; row < page.rows.rowCount(); ++row)
                rows << page.rows.text(row, ColUserId);
            QCOMPARE(rows, done);
            // The users after a failure stay as the list read gave them.
            for (qsizetype i = done.size(); i < qsizetype(page.state.loadedUsers.size()); ++i)
                QVERIFY(page.state.loadedUsers[std::size_t(i)]->Enrolls[0].FingerprintData.empty());
            return;
        }
        EmulatorLink target;
        // The target starts with no users, so whatever it holds afterwards came from this restore.
        QVERIFY2(target.start(stateWith({}), faulty), qPrintable(target.errorText()));
        DeviceSession to;
        QVERIFY(openSession(to, target, 3));
        Page restore;
        const auto sendAll = [&] { return restore.transfer(to).sendAll(backup); };
        if (fault == "cut")
            QVERIFY_THROWS_EXCEPTION(DeviceError, sendAll());
        else
            QCOMPARE(sendAll(), fault.isEmpty());
        QCOMPARE(restore.prompt.texts(), messages);
        target.stop();
        QStringList onTarget;
        // Only users that arrived with both fingerprints count as written.
        for (const QJsonValue v : target.state().value("users").toArray())
            if (v["fingerprints"].toObject().size() == 2)
                onTarget << v["enroll_number"].toString();
        onTarget.removeAll("5"); // read by the terminal before the cut: done or not
        // Removing user 5 from both lists lets the cut row compare users 1 to 4 whether or not the
        // terminal finished user 5.
        done.removeAll("5");
        QCOMPARE(onTarget, done);
    }

    void listReadRefused() {
        EmulatorProcess emulator;
        DeviceSession session;
        QVERIFY(
            startAndConnect(emulator, session, stateWith(kThree), refusing("get_device_data:14")));
        QTemporaryDir dir;
        Page page;
        // An earlier row that a refused list read must leave in place.
        page.rows.addRow(QStringList(EnrollColumnCount, "x"));
        page.memo.addLine("from before");
        QVERIFY(!page.transfer(session).receiveAll(dir.filePath("allenroll.fpt"), QString()));
        QCOMPARE(page.prompt.texts(),
                 QStringList({"[get all enroll: Fail] HATA!!!!data alınamadı.."}));
        QCOMPARE(page.rows.rowCount(), 1);
        // The memo is emptied even though the rows are kept.
        QVERIFY(page.memo.lines().isEmpty());
        // No backup file is created when the list read fails.
        QVERIFY(!QFile::exists(dir.filePath("allenroll.fpt")));
        QCOMPARE(emulator.state().value("comm_status").toInt(), 0);
    }

    // Every ticked row writes every user of the set that carries its number: with two users
    // numbered 9 each row of them writes both, so the second one is what the terminal keeps
    // even when only the first row is ticked.
    void sendAllWritesPerTickedRow_data() {
        QTest::addColumn<QList<int>>("unticked");
        QTest::addColumn<QString>("nineName");
        QTest::addColumn<bool>("fourWritten");
        // Rows are 0 for 9 Birinci, 1 for 4 and 2 for 9 İkinci; all ticked, the later 9 overwrites
        // the earlier one.
        QTest::newRow("all rows") << QList<int>{} << "İkinci" << true;
        // Only row 0 stays ticked, yet it writes both users numbered 9, so İkinci is kept and 4 is
        // never written.
        QTest::newRow("first 9 only") << QList<int>{1, 2} << "İkinci" << false;
        // Only row 1 stays ticked: 4 is written and no user 9 reaches the terminal, leaving the
        // name empty.
        QTest::newRow("no 9") << QList<int>{0, 2} << "" << true;
    }
    void sendAllWritesPerTickedRow() {
        QFETCH(QList<int>, unticked);
        QFETCH(QString, nineName);
        QFETCH(bool, fourWritten);
        QTemporaryDir dir;
        const QString backup = dir.filePath("allenroll.fpt");
        QVERIFY(CoEnrollFile()->SaveAllEnrolls(
            backup, {fileUser("9", "Birinci"), fileUser("4", "Dört"), fileUser("9", "İkinci")}));
        EmulatorProcess emulator;
        DeviceSession session;
        QVERIFY(startAndConnect(emulator, session, stateWith({})));
        Page page;
        WholeTransfer transfer = page.transfer(session);
        // The same transfer object loads the file and later writes, so the loaded set is still
        // there at write time.
        QVERIFY(transfer.loadBackup(backup));
        QCOMPARE(page.rows.rowCount(), 3);
        for (int row = 0; row < 3; ++row)
            QVERIFY(page.rows.isTicked(row));
        for (int row : unticked)
            page.rows.setTicked(row, false);
        QVERIFY(transfer.writeTickedRows());
        // The success message is the same whichever rows were ticked.
        QCOMPARE(page.prompt.texts(), QStringList({"Tüm data cihaza yüklendi..."}));
        const QJsonObject after = emulator.state();
        QCOMPARE(userIn(after, "9").value("name").toString(), nineName);
        QCOMPARE(!userIn(after, "4").isEmpty(), fourWritten);
        QCOMPARE(after.value("comm_status").toInt(), 0);
    }

    // A refused write is reported with its user, the writes after it go on, and the closing
    // message tells how many users were written and which were not.
    void sendAllWithRefusedWrite() {
        QTemporaryDir dir;
        const QString backup = dir.filePath("allenroll.fpt");
        QVERIFY(CoEnrollFile()->SaveAllEnrolls(
            backup, {fileUser("3", "Üç"), fileUser("4", "Dört"), fileUser("5", "Beş")}));
        EmulatorProcess emulator;
        DeviceSession session;
        QVERIFY(startAndConnect(emulator, session, stateWith({}), refusing("set_user_data:1:4")));
        Page page;
        // sendAll returns false once any write is refused, though the other writes are done.
        QVERIFY(!page.transfer(session).sendAll(backup));
        QCOMPARE(page.prompt.texts(),
                 QStringList({"set all enroll data fail: kullanıcı 4 (Dört)",
                              "2 kullanıcı cihaza yazıldı; yazılamayan 1 kullanıcı: 4 (Dört)."}));
        const QJsonObject after = emulator.state();
        QVERIFY(!userIn(after, "3").isEmpty());
        QVERIFY(userIn(after, "4").isEmpty());
        QVERIFY(!userIn(after, "5").isEmpty());
        QCOMPARE(after.value("comm_status").toInt(), 0);
    }

    // A CRC-correct file whose last user the terminal could not take (or that would break the
    // memo lines) writes no user at all: the whole file is checked before the first write.
    void sendAllChecksEveryUserFirst_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("fingerprint bits without templates")
            << "fingers"
            << "\"5\" cihaza yazılamaz: parmak izi verisi eksik";
        QTest::newRow("number holding a line end")
            << "number"
            << "\"5\\r\\n6\" cihaza yazılamaz: sicil numarası boşluk ya da denetim";
        QTest::newRow("name with a line end")
            << "name"
            << "\"5\" cihaza yazılamaz: adı denetim karakteri içeriyor";
    }
    void sendAllChecksEveryUserFirst() {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        UserPtr bad = fileUser("5", "Beş");
        if (fault == QLatin1String("fingers"))
            bad->Enrolls.front().EnrollKinds = 0b11;
        else if (fault == QLatin1String("number"))
            bad->EnrollNumber = "5\r\n6";
        else
            bad->UserName = "Beş\r\n6 Sahte";
        QTemporaryDir dir;
        const QString backup = dir.filePath("allenroll.fpt");
        // The bad user is last of five, so a check made only while writing would already have
        // written users 1 to 4.
        QVERIFY(CoEnrollFile()->SaveAllEnrolls(backup,
                                               {fileUser("1", "Bir"), fileUser("2", "İki"),
                                                fileUser("3", "Üç"), fileUser("4", "Dört"), bad}));
        EmulatorProcess emulator;
        DeviceSession session;
        QVERIFY(startAndConnect(emulator, session, stateWith({})));
        Page page;
        QVERIFY(!page.transfer(session).sendAll(backup));
        // Exactly one message, which must contain the reason for the bad user.
        QCOMPARE(page.prompt.texts().size(), 1);
        QVERIFY2(page.prompt.texts().first().contains(reason),
                 qPrintable(page.prompt.texts().first()));
        const QJsonObject after = emulator.state();
        // Neither the first user nor the fourth reached the terminal, so nothing was written
        // before the check failed.
        QVERIFY(userIn(after, "1").isEmpty());
        QVERIFY(userIn(after, "4").isEmpty());
        QCOMPARE(after.value("comm_status").toInt(), 0);
    }

    void listings_data() {
        QTest::addColumn<QString>("which"); // "all" or a user number for the one-user listing
        QTest::addColumn<QString>("refuse");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("list only") << "all"
                                   << "" << QStringList{"1", "5", "8"} << QStringList{};
        // A refused list read leaves the earlier row in place and shows only the failure text.
        QTest::newRow("list only refused")
            << "all"
            << "get_device_data:14" << QStringList{"old"} << QStringList{"get all enroll: Fail"};
        // The number is passed with spaces around it and still finds user 5.
        QTest::newRow("one user") << " 5 "
                                  << "" << QStringList{"5"} << QStringList{};
        // An unknown number fails without touching the earlier row.
        QTest::newRow("one unknown user")
            << "6"
            << "" << QStringList{"old"} << QStringList{"get user enroll: Fail"};
        // A refused detail read leaves no rows at all, so the earlier row is cleared before the
        // detail is read.
        QTest::newRow("one user, detail refused")
            << "5"
            << "get_user_data:1:5" << QStringList{} << QStringList{"Get enroll data fail"};
    }
    void listings() {
        QFETCH(QString, which);
        QFETCH(QString, refuse);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, messages);
        EmulatorProcess emulator;
        DeviceSession session;
        QVERIFY(startAndConnect(emulator, session, stateWith(kThree),
                                refuse.isEmpty() ? EmulatorOptions() : refusing(refuse)));
        Page page;
        QStringList old(EnrollColumnCount, "old");
        page.rows.addRow(old);
        page.memo.addLine("kept");
        WholeTransfer transfer = page.transfer(session);
        // listOnly or oneUser returns true exactly when no message is expected.
        QCOMPARE(which == "all" ? transfer.listOnly() : transfer.oneUser(which),
                 messages.isEmpty());
        QStringList shown;
        for (int row = 0; row < page.rows.rowCount(); ++row)
            shown << page.rows.text(row, ColUserId);
        QCOMPARE(shown, ids);
        QCOMPARE(page.prompt.texts(), messages);
        // Listings never touch the memo: the seeded line stays first in every row.
        QCOMPARE(page.memo.lines().first(), QStringLiteral("kept"));
        // Listings fill rows only; no users are loaded and the whole set stays empty.
        QVERIFY(page.state.loadedUsers.empty());
        QVERIFY(page.state.wholeSet.empty());
        QCOMPARE(emulator.state().value("comm_status").toInt(), 0);
    }

    // The nightly backup of one terminal restored onto its replacement gives the same users,
    // fingerprints, cards, passwords, names and privileges.
    void backupRestoredOnAnotherTerminal() {
        // Each user carries a different mix of password, card and fingers, so any field lost on
        // the way shows up in the comparison.
        const QList<TerminalUser> users = {
            {"1", "İsmail Ağır", 8, "1234", "", {0, 9}},
            {"42", "Gülşen Çökmez", 16, "", "0042424242", {3}},
            {"100", "Işık", 1, "9", "77", {}},
        };
        EmulatorProcess old;
        EmulatorProcess replacement;
        QVERIFY2(old.start(stateWith(users)), qPrintable(old.errorText()));
        // The replacement already holds user 7, to show what a restore does with users it does not
        // bring.
        QVERIFY2(replacement.start(stateWith({{"7", "Silinecek", 1, "", "", {1}}})),
                 qPrintable(replacement.errorText()));
        QTemporaryDir dir;
        const QString folder = dir.path() + "/";
        QString error;
        QVERIFY2(TerminalRegistry::createStore(folder, &error), qPrintable(error));
        {
            TerminalRegistry registry(folder + "Data.db");
            registry.insert(emulatorRow(old, "Eski"));
            registry.insert(emulatorRow(replacement, "Yeni"));
        }
        // With no --file the backup goes to allenroll.fpt in the folder; the command exits 0 on
        // success.
        QCOMPARE(runBackup(folder, {"--terminal", "Eski"}), 0);
        QVERIFY(QFile::exists(folder + "allenroll.fpt"));
        // Both "--terminal value" and "--terminal=value" are accepted.
        QCOMPARE(runRestore(folder, {"--terminal=Yeni"}), 0);
        const QJsonObject restored = replacement.state();
        QJsonArray expected = enrollmentOf(old.state());
        // User 7 is kept and comes first, followed by every user of the old terminal, so a restore
        // adds users without deleting the ones already there.
        expected.prepend(enrollmentOf(stateWith({{"7", "Silinecek", 1, "", "", {1}}})).at(0));
        QCOMPARE(enrollmentOf(restored), expected);
        QCOMPARE(restored.value("comm_status").toInt(), 0);

        // Another file by --file; a damaged one is refused and the terminal is left alone.
        QCOMPARE(runBackup(folder, {"--terminal", "Eski", "--file", folder + "nightly.fpt"}), 0);
        QCOMPARE(readFile(folder + "nightly.fpt").isEmpty(), false);
        QByteArray damaged = readFile(folder + "nightly.fpt");
        // Cutting the last 5 bytes gives a file that restore must refuse.
        damaged.chop(5);
        QFile cut(folder + "cut.fpt");
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(damaged);
        cut.close();
        // A damaged file and a missing one both exit 1, and the replacement's users stay as the
        // first restore left them.
        QCOMPARE(runRestore(folder, {"--terminal", "Yeni", "--file", folder + "cut.fpt"}), 1);
        QCOMPARE(runRestore(folder, {"--terminal", "Yeni", "--file", folder + "none.fpt"}), 1);
        QCOMPARE(enrollmentOf(replacement.state()), expected);

        // An unknown terminal, a missing --terminal and an unknown option all exit 2.
        QCOMPARE(runBackup(folder, {"--terminal", "Yok"}), 2);
        QCOMPARE(runBackup(folder, {}), 2);
        QCOMPARE(runRestore(folder, {"--terminal", "Yeni", "--bogus", "x"}), 2);
    }
};

// Runs every test slot with a QCoreApplication, since the tests need no GUI.
QTEST_GUILESS_MAIN(TestWholeTransfer)
#include "test_whole_transfer.moc"
