// Fault campaign over the link: answers cut at every chunk boundary and at random offsets, in a
// single download, a collection over all terminals and a receive all; terminals that stay
// silent or answer with hostile frames.

#include "bell_schedule.h"
#include "campaign.h"
#include "collection.h"
#include "collection_fixture.h"
#include "device_error.h"
#include "download.h"
#include "frame.h"
#include "scripted_prompt.h"
#include "test_files.h"
#include "whole_transfer.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace fixture;

namespace {

// Generated records enough for three chunk frames of the records answer.
constexpr int GeneratedRecords = 30000;
// One full chunk frame: header, total length, 32 KiB piece, CRC.
constexpr int ChunkFrame = 14 + 4 + 32 * 1024 + 4;

// Passes the operation and byte offset to the emulator's --close-on and --close-after arguments
// and appends any further arguments after them, so one call both places the cut and adds options
// such as record generation.
EmulatorOptions cutting(const QString& operation, int offset, const QStringList& more = {}) {
    EmulatorOptions options;
    options.arguments =
        QStringList{"--close-on", operation, "--close-after", QString::number(offset)} + more;
    return options;
}

// Offsets where a cut hurts most: each frame's first byte, the end of its header, its total
// length and its last byte; then random ones (fixed seed, so a failure can be replayed).
void addCutRows(int frames, int span, int randomCount) {
    // Each caller of this helper gets this single column; columns have to be declared before the
    // rows below add values.
    QTest::addColumn<int>("offset");
    for (int k = 0; k < frames; ++k) {
        // Frames lie back to back, ChunkFrame = 14 + 4 + 32768 + 4 = 32790 bytes each, so frame 1
        // starts at 32790 and frame 2 at 65580.
        const int b = k * ChunkFrame;
        // Within a frame: 0 and 1 are its first bytes, 13 the last header byte, 14 and 17 the
        // first and last bytes of the total length, 18 the first byte of the piece, ChunkFrame - 1
        // the last CRC byte.
        for (int d : {0, 1, 13, 14, 17, 18, ChunkFrame - 1}) {
            // Only the last byte of frame 0 is left out; every other pair gives a row, so three
            // frames give 20 fixed rows.
            if (k > 0 || d < ChunkFrame - 1)
                QTest::addRow("frame %d + %d", k, d) << b + d;
        }
    }
    // A fixed seed yields the same offsets, and so the same row names, on every run.
    QRandomGenerator random(20261211);
    for (int i = 0; i < randomCount; ++i) {
        // bounded(span) draws from 0 to span - 1; with span 3 * ChunkFrame the cuts can fall
        // anywhere in the three frames.
        const int offset = random.bounded(span);
        QTest::addRow("random %d", offset) << offset;
    }
}

// Error texts are taken as UTF-8 so the Turkish messages keep their letters in QString comparisons
// and reports.
QString what(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The sinks the download and collection calls take, grouped so each test builds a fresh set in one
// line.
struct Memos {
    LineCollector memo3, memo4;
    NullProgress progress;
    ScriptedPrompt prompt;
};

// A terminal that answers every request with the given bytes (then closes when asked), so the
// client meets frames no emulator would send.
class HostileTerminal {
public:
    // Binding to port 0 on loopback lets the kernel pick a free port, which getsockname then reads
    // back into address.
    HostileTerminal(QByteArray answer, bool closeAfter) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // length is in and out for getsockname: the buffer size going in, the address size coming
        // back.
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(listener_, 4);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        // The port comes back in network byte order; ntohs gives the value the client connects to.
        port_ = ntohs(address.sin_port);
        // The thread copies answer and closeAfter and serves exactly one client; later connections
        // are never accepted.
        thread_ = std::thread([this, answer, closeAfter] {
            const int client = ::accept(listener_, nullptr, nullptr);
            // When the destructor shuts the listener down before anyone connected, accept fails
            // and the thread ends without serving.
            if (client < 0)
                return;
            // Requests are not parsed: every successful read, whatever its size up to 4096 bytes,
            // triggers one send of the whole answer.
            char request[4096];
            // The loop also ends when the client closes its side (read returns 0) or the read
            // fails.
            while (::read(client, request, sizeof request) > 0) {
                // MSG_NOSIGNAL turns a write to a client that already closed into an error return
                // instead of SIGPIPE ending the test process; the result is ignored.
                [[maybe_unused]] const ssize_t sent = ::send(
                    client, answer.constData(), static_cast<size_t>(answer.size()), MSG_NOSIGNAL);
                // With closeAfter the client sees end of stream right after the first answer;
                // without it the link stays open and only the client's own time-out ends the wait.
                if (closeAfter)
                    break;
            }
            ::close(client);
        });
    }
    // Shutting the listener first wakes a thread still blocked in accept; the join then waits for
    // the thread, including a client that has not yet closed, before the descriptor is closed
    // under it.
    ~HostileTerminal() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    // The thread captures this, so copies are forbidden; declaring these also leaves the class
    // without a move.
    HostileTerminal(const HostileTerminal&) = delete;
    HostileTerminal& operator=(const HostileTerminal&) = delete;
    quint16 port() const { return port_; }

private:
    // -1 until the constructor's socket call returns a descriptor.
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
};

// A frame as the terminal would send it, answering the log-in (sequence 1) of device 1.
QByteArray frameBytes(std::uint8_t status, const QByteArray& payload) {
    // The payload is copied into a ByteVector for the encoder and the encoded bytes come back as a
    // QByteArray, so the rows below can overwrite single bytes by index.
    const ByteVector bytes =
        frame::encode({frame::Login, status, 1, 1, ByteVector(payload.begin(), payload.end())});
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

} // namespace

// Data-driven tests of a broken or hostile link; each one records its scenario and outcome with
// campaign::count.
class TestLinkFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once after every test function, so the report covers all rows of all tests.
    void cleanupTestCase() { campaign::report(); }

    // "Verileri Aktar" with clearing: the records answer is cut; the download ends with the
    // link's error, nothing is cleared, the files hold whole lines only.
    void recordsCutInSingleDownload_data() { addCutRows(3, 3 * ChunkFrame, 6); }
    // The emulator generates 30000 records and breaks off its answer to get_device_data:13 at the
    // row's byte offset.
    void recordsCutInSingleDownload() {
        QFETCH(int, offset);
        EmulatorProcess terminal;
        QVERIFY2(terminal.start(EmulatorProcess::defaultState(),
                                cutting("get_device_data:13", offset,
                                        {"--generate-records", QString::number(GeneratedRecords)})),
                 qPrintable(terminal.errorText()));
        // The state before the download is what lostRecords compares against once the test is
        // over.
        const QJsonObject before = terminal.state();
        Store store;
        DeviceSession session;
        QVERIFY(OpenSession(session, store.ethernet("A", "127.0.0.1", terminal.port())));
        Options options;
        // Clearing is asked for, so the checks below prove a cut answer never leads to a clear.
        options.veriSil = true;
        Memos m;
        QString seen;
        try {
            AttendanceDownload(session, store.folder(), options).run(m.prompt, m.memo4, m.progress);
            // Reached only when run returns normally, that is, when the cut went unnoticed.
            QFAIL("the cut answer was taken as whole");
        } catch (const DeviceError& e) {
            seen = what(e);
        }
        QVERIFY(!seen.isEmpty());
        const QStringList lines = fileLines(store.path("veri.txt"));
        QCOMPARE(campaign::brokenLines(lines), QStringList());
        QCOMPARE(campaign::brokenLines(fileLines(store.backupPath())), QStringList());
        // All 30000 records still on the terminal means no clear was sent.
        QCOMPARE(recordsLeft(terminal), GeneratedRecords);
        // lostRecords gets the state before and after plus the written lines; the test passes only
        // when it returns 0.
        const int lost = campaign::lostRecords(before, terminal.state(), lines);
        campaign::count(QStringLiteral("records answer cut, single download"),
                        seen + QStringLiteral(" (error box)"), lost);
        QCOMPARE(lost, 0);
    }

    // A run over three terminals whose second one breaks off: that one fails alone with a
    // Memo3 line and keeps its records; the first and the third are collected and cleared.
    void recordsCutInCollection_data() {
        QTest::addColumn<int>("workers");
        QTest::addColumn<int>("offset");
        // The two random offsets sit in the list that is built again for each worker count, so the
        // 1-worker and 3-worker rows get four different draws from this fixed seed.
        QRandomGenerator random(11122026);
        for (int workers : {1, 3}) {
            // 2 * ChunkFrame + 18 is the first piece byte of the third frame; ChunkFrame - 1 and
            // ChunkFrame straddle the end of the first frame.
            for (int offset : {0, 14, ChunkFrame - 1, ChunkFrame, 2 * ChunkFrame + 18,
                               random.bounded(3 * ChunkFrame), random.bounded(3 * ChunkFrame)})
                QTest::addRow("%d worker(s), cut at %d", workers, offset) << workers << offset;
        }
    }
    void recordsCutInCollection() {
        QFETCH(int, workers);
        QFETCH(int, offset);
        EmulatorProcess first, broken, third;
        QVERIFY(first.start(
            stateWith({record("1", "2011-03-05 08:30:05"), record("2", "2011-03-05 08:31:05")})));
        // Only the middle terminal cuts its answer; the first and third hold two records and one
        // record and answer whole.
        QVERIFY(broken.start(EmulatorProcess::defaultState(),
                             cutting("get_device_data:13", offset,
                                     {"--generate-records", QString::number(GeneratedRecords)})));
        QVERIFY(third.start(stateWith({record("3", "2011-03-05 08:30:05")})));
        // Only the broken terminal's state is kept, since the other two are expected to be
        // emptied.
        const QJsonObject before = broken.state();
        Store store;
        store.ethernet("A", "127.0.0.1", first.port());
        store.ethernet("B", "127.0.0.1", broken.port());
        store.ethernet("C", "127.0.0.1", third.port());
        Options options;
        options.veriSil = true;
        Memos m;
        DeviceSession session;
        CollectionRun run(store.folder(), options);
        // With more than one worker the run goes through runParallel; otherwise run uses the
        // single session in order.
        const CollectionResult result = workers > 1
                                            ? run.runParallel(workers, m.memo3, m.memo4, m.progress)
                                            : run.run(session, m.memo3, m.memo4, m.progress);
        QCOMPARE(result.failed, 1);
        QCOMPARE(m.memo3.lines().size(), 1);
        const QString line = m.memo3.lines().first();
        QVERIFY2(line.startsWith("127.0.0.1 Aktarım Yarıda Kaldı, Terminal Atlandı: "),
                 qPrintable(line));
        const QStringList lines = fileLines(store.path("veri.txt"));
        QCOMPARE(campaign::brokenLines(lines), QStringList());
        // Three lines: two from the first terminal and one from the third, none from the broken
        // one.
        QCOMPARE(lines.size(), 3); // the first terminal's and the third's
        QCOMPARE(recordsLeft(first), 0);
        QCOMPARE(recordsLeft(broken), GeneratedRecords);
        QCOMPARE(recordsLeft(third), 0);
        const int lost = campaign::lostRecords(before, broken.state(), lines);
        // section(' ', 1) drops the leading address, so the counted outcome is the message part of
        // the line.
        campaign::count(QStringLiteral("records answer cut, collection from all terminals"),
                        QStringLiteral("\"%1\" in Memo3; that terminal fails alone, the others "
                                       "are collected")
                            .arg(line.section(QLatin1Char(' '), 1)),
                        lost);
        QCOMPARE(lost, 0);
    }

    // Receive all: the user list or a user's details cut at any point. The last good backup
    // stays as it was and no half-written file is left beside it.
    void usersCutInReceiveAll_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("offset");
        // Each operation string is passed as the emulator's cut point, and each row is crossed
        // with the eight offsets below.
        for (const char* op : {"get_device_data:14", "get_user_data:1:7", "get_user_data:1:40"}) {
            for (int offset : {0, 1, 13, 14, 17, 18, 100, 600})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1 at %2").arg(QLatin1String(op)).arg(offset)))
                    << QString::fromLatin1(op) << offset;
        }
    }
    void usersCutInReceiveAll() {
        QFETCH(QString, operation);
        QFETCH(int, offset);
        QJsonArray users;
        // Sixty users, each with a card, a name and two fingerprint entries of 996 characters,
        // fill the terminal whose answers are cut.
        for (int i = 1; i <= 60; ++i) {
            users.append(QJsonObject{
                {"enroll_number", QString::number(i)},
                {"name", QStringLiteral("Kişi %1").arg(i)},
                {"privilege", 1},
                {"enabled", true},
                {"card", QString::number(100000 + i)},
                {"password", ""},
                {"fingerprints", QJsonObject{{"0", QString(996, 'a')}, {"5", QString(996, '7')}}}});
        }
        QJsonObject state = EmulatorProcess::defaultState();
        state.insert("users", users);
        EmulatorProcess terminal;
        QVERIFY2(terminal.start(state, cutting(operation, offset)),
                 qPrintable(terminal.errorText()));
        Store store;
        DeviceSession session;
        QVERIFY(OpenSession(session, store.ethernet("A", "127.0.0.1", terminal.port())));
        const QString backup = store.path("allenroll.fpt");
        // Known bytes stand in the backup so any rewrite, whole or partial, shows up in the
        // comparison at the end.
        QVERIFY(writeFileBytes(backup, "last good backup"));
        // The listing is taken after the backup exists, so any extra file a failed receive leaves
        // beside it breaks the comparison.
        const QStringList filesBefore = QDir(store.folder()).entryList(QDir::Files);
        EnrollState enrollState;
        EnrollRowTable rows;
        LineCollector memo1;
        ScriptedPrompt prompt;
        PdksNames names;
        QString seen;
        try {
            // receiveAll must report failure; a failure either returns false, leaving its messages
            // in the prompt, or throws, and both paths fill seen.
            QVERIFY(!WholeTransfer(session, enrollState, rows, memo1, prompt, names, false)
                         .receiveAll(backup, QString()));
            seen = prompt.texts().join(QLatin1Char(' '));
        } catch (const DeviceError& e) {
            seen = what(e) + QStringLiteral(" (error box)");
        }
        QCOMPARE(readFileBytes(backup), QByteArray("last good backup"));
        QCOMPARE(QDir(store.folder()).entryList(QDir::Files), filesBefore);
        campaign::count(QStringLiteral("users answer cut, receive all"), seen);
    }

    // The bell table's answer cut while reading or before a send: nothing is written to the
    // terminal and the bells stay as they were.
    void bellTableCut_data() {
        QTest::addColumn<bool>("send");
        QTest::addColumn<int>("offset");
        for (bool send : {false, true}) {
            for (int offset : {0, 1, 14, 18, 100, 14 + 4 + 191})
                QTest::addRow("%s at %d", send ? "send" : "read", offset) << send << offset;
        }
    }
    void bellTableCut() {
        QFETCH(bool, send);
        QFETCH(int, offset);
        QJsonObject state = EmulatorProcess::defaultState();
        // 48 groups of 8 characters (384 in all) with only the first group non-zero; this is the
        // table both modes must leave untouched.
        const QString bells = QStringLiteral("08000001") + QStringLiteral("00000000") +
                              QString(46 * 8, QLatin1Char('0'));
        state.insert("bells", bells);
        EmulatorProcess terminal;
        // Both modes cut the same get_device_data:2 answer, so in send mode the cut has to stop
        // the send before anything is written.
        QVERIFY(terminal.start(state, cutting("get_device_data:2", offset)));
        Store store;
        DeviceSession session;
        QVERIFY(OpenSession(session, store.ethernet("A", "127.0.0.1", terminal.port())));
        ScriptedPrompt prompt;
        QString seen;
        try {
            if (send) {
                BellRows rows;
                // Row 0 is changed, so a send that got through would alter the stored table that
                // the comparison checks.
                rows[0].time = QStringLiteral("09:30");
                rows[0].dayIndex = 1;
                rows[0].duration = QStringLiteral("5");
                QVERIFY(!sendBells(session, rows, prompt));
            } else {
                QVERIFY(!readBells(session, prompt));
            }
            seen = prompt.texts().join(QLatin1Char(' '));
        } catch (const DeviceError& e) {
            seen = what(e) + QStringLiteral(" (error box)");
        }
        // A failure has to reach the user, either as prompt text or as the error box of a thrown
        // DeviceError.
        QVERIFY(!seen.isEmpty());
        // Only the first 384 characters are compared, in lower case, so a longer or upper-case
        // table held by the emulator still matches when unchanged.
        QCOMPARE(terminal.state().value("bells").toString().left(bells.size()).toLower(), bells);
        campaign::count(send ? QStringLiteral("bell table cut, send")
                             : QStringLiteral("bell table cut, read"),
                        seen);
    }

    // Hostile answers to the log-in: each ends the connection attempt within the time-out
    // (5 s), with the connection reported as failed, and no crash.
    void hostileAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("closeAfter");
        // Bytes 2 to 5 are overwritten with 0xFF, which the row names a length above 1 MiB.
        QByteArray oversized = frameBytes(frame::Ok, "");
        oversized[2] = oversized[3] = oversized[4] = oversized[5] = char(0xFF);
        // Five bytes: four 0xFF as the announced total and one 'x'; the explicit length keeps the
        // literal from being cut short.
        QByteArray hugeTotal("\xFF\xFF\xFF\xFF"
                             "x",
                             5);
        QByteArray wrongSequence = frameBytes(frame::Ok, "");
        // Byte 12 becomes 7, which the row names an answer to another request.
        wrongSequence[12] = 7;
        QTest::newRow("not a frame") << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n") << true;
        QTest::newRow("length above 1 MiB") << oversized << true;
        QTest::newRow("header only, then closed") << frameBytes(frame::Ok, "").left(10) << true;
        // The only row that keeps the link open, so only the client's time-out can end the
        // attempt.
        QTest::newRow("truncated, link kept open") << frameBytes(frame::Ok, "x").left(15) << false;
        // chopped(1) + '\0' replaces the last CRC byte with a zero.
        QTest::newRow("bad checksum") << frameBytes(frame::Ok, "").chopped(1) + '\0' << true;
        QTest::newRow("chunk announcing 4 GiB") << frameBytes(frame::Chunk, hugeTotal) << true;
        // A chunk whose four-byte total is zero.
        QTest::newRow("chunk of nothing") << frameBytes(frame::Chunk, QByteArray(4, '\0')) << true;
        QTest::newRow("unknown status") << frameBytes(0x7F, "") << true;
        QTest::newRow("answer to another request") << wrongSequence << true;
    }
    void hostileAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, closeAfter);
        HostileTerminal terminal(answer, closeAfter);
        Store store;
        DeviceSession session;
        QElapsedTimer clock;
        clock.start();
        QString seen;
        try {
            // OpenSession has to return false or throw; it may not report a session made.
            QVERIFY(!OpenSession(session, store.ethernet("A", "127.0.0.1", terminal.port())));
            seen = QStringLiteral("connection reported as not made");
        } catch (const DeviceError& e) {
            seen = what(e);
        }
        // The bound is 30 s, well above the 5 s time-out, so only an attempt that never ends fails
        // here.
        QVERIFY2(clock.elapsed() < 30000, "the connection attempt did not end");
        campaign::count(QStringLiteral("hostile answer to the log-in"), seen);
    }

    // A terminal that never answers the record read, or answers it with a bad checksum: the
    // download ends with an error, nothing is cleared.
    void silentOrMalformedRecords_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("never answers") << QStringLiteral("--silent");
        QTest::newRow("bad checksum") << QStringLiteral("--malformed");
    }
    void silentOrMalformedRecords() {
        QFETCH(QString, fault);
        EmulatorProcess terminal;
        EmulatorOptions options;
        // The fault flag is given the operation it hits, so the log-in and other requests are
        // answered normally.
        options.arguments = QStringList{fault, "get_device_data:13"};
        QVERIFY(terminal.start(stateWith({record("1", "2011-03-05 08:30:05")}), options));
        Store store;
        DeviceSession session;
        QVERIFY(OpenSession(session, store.ethernet("A", "127.0.0.1", terminal.port())));
        Options clear;
        clear.veriSil = true;
        Memos m;
        QString seen;
        QElapsedTimer clock;
        clock.start();
        // The lambda is called at once; it keeps the message in seen and rethrows so
        // QVERIFY_THROWS_EXCEPTION still sees the DeviceError.
        QVERIFY_THROWS_EXCEPTION(DeviceError, [&] {
            try {
                AttendanceDownload(session, store.folder(), clear)
                    .run(m.prompt, m.memo4, m.progress);
            } catch (const DeviceError& e) {
                seen = what(e);
                throw;
            }
        }());
        QVERIFY2(clock.elapsed() < 30000, "the download did not end");
        // The one record is still there, so no clear followed the failed read.
        QCOMPARE(recordsLeft(terminal), 1);
        // Not a single line may reach veri.txt from a read that failed.
        QCOMPARE(fileLines(store.path("veri.txt")), QStringList());
        campaign::count(QStringLiteral("records answer ") +
                            (fault == QLatin1String("--silent")
                                 ? QStringLiteral("never sent")
                                 : QStringLiteral("with bad checksum")),
                        seen + QStringLiteral(" (error box)"));
    }

    // A slow terminal (every answer 300 ms late) is collected whole.
    void slowTerminal() {
        EmulatorProcess terminal;
        EmulatorOptions options;
        // Each answer waits 300 ms; 2000 records test that the delay does not cut the collection
        // short.
        options.arguments = QStringList{"--delay", "300", "--generate-records", "2000"};
        QVERIFY(terminal.start(EmulatorProcess::defaultState(), options));
        const QJsonObject before = terminal.state();
        Store store;
        store.ethernet("A", "127.0.0.1", terminal.port());
        Options clear;
        clear.veriSil = true;
        Memos m;
        DeviceSession session;
        // The result is not checked; whole collection is judged by the line count, the empty
        // terminal and lostRecords.
        CollectionRun(store.folder(), clear).run(session, m.memo3, m.memo4, m.progress);
        const QStringList lines = fileLines(store.path("veri.txt"));
        QCOMPARE(lines.size(), 2000);
        QCOMPARE(recordsLeft(terminal), 0);
        const int lost = campaign::lostRecords(before, terminal.state(), lines);
        campaign::count(QStringLiteral("every answer 300 ms late"),
                        m.memo3.lines().join(QLatin1Char(' ')), lost);
        QCOMPARE(lost, 0);
    }

    // Repeated downloads from a terminal whose answers fail leave the memory where it was.
    void noMemoryGrowth() {
#ifdef __SANITIZE_ADDRESS__
        // Freed memory held in quarantine would read as growth, so the test runs only in builds
        // without AddressSanitizer.
        QSKIP("AddressSanitizer keeps freed memory in quarantine; measured without it");
#endif
        EmulatorProcess terminal;
        // The cut at ChunkFrame + 100 falls inside the second frame, after a whole first frame has
        // been received.
        QVERIFY(terminal.start(
            EmulatorProcess::defaultState(),
            cutting("get_device_data:13", ChunkFrame + 100, {"--generate-records", "20000"})));
        Store store;
        const TerminalRecord row = store.ethernet("A", "127.0.0.1", terminal.port());
        // Default options: veriSil stays unset, so no attempt asks for a clear.
        Options options;
        // Each attempt builds and destroys its own session and sinks, so anything kept between
        // attempts counts as growth.
        const auto attempt = [&] {
            DeviceSession session;
            QVERIFY(OpenSession(session, row));
            Memos m;
            QVERIFY_THROWS_EXCEPTION(DeviceError,
                                     AttendanceDownload(session, store.folder(), options)
                                         .run(m.prompt, m.memo4, m.progress));
        };
        // Five warm-up attempts come before the baseline, so one-time allocations are not counted.
        for (int i = 0; i < 5; ++i) // allocator and Qt settle
            attempt();
        const long settled = campaign::residentKiB();
        constexpr int Repeats = 60;
        for (int i = 0; i < Repeats; ++i)
            attempt();
        // growth can be negative when memory is given back; the format prints it with its sign.
        const long growth = campaign::residentKiB() - settled;
        qInfo("resident memory after %d more cut downloads: %+ld KiB", Repeats, growth);
        campaign::count(QStringLiteral("records answer cut, repeated (memory)"),
                        QStringLiteral("resident memory %1%2 KiB over %3 runs")
                            .arg(growth >= 0 ? QStringLiteral("+") : QString())
                            .arg(growth)
                            .arg(Repeats));
        // Under 4096 KiB across the 60 repeats passes.
        QVERIFY2(growth < 4096, qPrintable(QStringLiteral("grew by %1 KiB").arg(growth)));
    }
};

// Builds a main that runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestLinkFaults)
#include "test_link_faults.moc"
