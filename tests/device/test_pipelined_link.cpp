// Many independent items over one link, pipelined, against an emulated terminal 10 ms away in
// memory: each answer reaches its item in order, a refused item leaves the others done, and a
// link cut in the middle reports done only what the terminal did.
#include "control_codec.h"
#include "emulator_link.h"
#include "framed_link.h"
#include "norvi_control.h"
#include "protocol_codes.h"
#include "sdk.h"

#include <QJsonArray>
#include <QTest>
#include <sys/socket.h>
#include <thread>

namespace {

// Item 6 lies in the second window of four (items 5 to 8), so a fault there has answered items
// before it and unsent items after it.
constexpr int Items = 12;  // users 1 .. 12
constexpr int Window = 4;  // three windows of requests
constexpr int FaultAt = 6; // the item a fault names

// The first five kinds go through TDeviceConnection against the "sdk" emulator family; the last
// two go through TNorviControl against the "control" family, as controlFamily decides.
enum class Op {
    CardWrites,
    CardRemovals,
    DetailReads,
    UserWrites,
    UserDeletions,
    ControlWrites,
    ControlRemovals
};
// Refuse makes the terminal refuse item FaultAt and carry on; Cut closes the link when the
// terminal reaches the item faultOperation names.
enum class Fault { None, Refuse, Cut };

bool controlFamily(Op op) {
    return op == Op::ControlWrites || op == Op::ControlRemovals;
}

// Gives enroll number n as a string, the name "U<n>" and, if asked, card 1000 + n; for n = 3 that
// is card "1003". The name is what the detail reads check their answers against.
QJsonObject sdkUser(int n, bool card) {
    QJsonObject u{{"enroll_number", QString::number(n)}, {"name", QStringLiteral("U%1").arg(n)}};
    if (card)
        u.insert("card", QString::number(1000 + n));
    return u;
}

// The terminal before the run: the users the operation works on where it needs them.
QJsonObject startState(Op op) {
    // Only removals, reads and deletions need users beforehand, since the writes create what they
    // check. Only control removals need credentials, stored with an integer enroll number and
    // value 1000 + n.
    QJsonObject s = EmulatorProcess::defaultState();
    QJsonArray users;
    QJsonArray credentials;
    for (int n = 1; n <= Items; ++n) {
        // Only card removals need a card present to remove, so only they seed one.
        if (op == Op::CardRemovals || op == Op::DetailReads || op == Op::UserDeletions)
            users.append(sdkUser(n, op == Op::CardRemovals));
        if (op == Op::ControlRemovals)
            credentials.append(QJsonObject{
                {"enroll_number", n}, {"backup_number", control::BackupCard}, {"value", 1000 + n}});
    }
    s.insert("users", users);
    s.insert("credentials", credentials);
    // Write mode is turned on only for the two control operations.
    s.insert("write_mode", op == Op::ControlWrites || op == Op::ControlRemovals);
    return s;
}

// The name of the fault's item, as the emulator's fault plan knows it.
QString faultOperation(Op op) {
    // With FaultAt 6, card writes give "set_user_data:7:7:6". The same string serves both --refuse
    // and --close-on.
    const QString n = QString::number(FaultAt);
    switch (op) {
    case Op::CardWrites:
        return "set_user_data:7:7:" + n;
    case Op::CardRemovals:
        return "set_user_data:7:8:" + n;
    case Op::DetailReads:
        return "get_user_data:1:" + n;
    case Op::UserWrites:
        return "set_user_data:1:" + n;
    case Op::UserDeletions:
        // Because this name carries no user, the cut lands on item 1; itemsOverALinkFarAway sets
        // `at` to 1 for this case.
        return "set_device_data:14"; // no user in the name: the first deletion
    case Op::ControlWrites:
        return "write:11:" + n;
    case Op::ControlRemovals:
        return "remove:11:" + n;
    }
    return {};
}

// The enroll number of item i (0-based); a refused deletion names a user the terminal lacks.
int numberOf(Op op, Fault fault, int i) {
    // For a refused deletion, item i = 5 asks for user 99 instead of 6; every other item i asks
    // for user i + 1.
    return op == Op::UserDeletions && fault == Fault::Refuse && i + 1 == FaultAt ? 99 : i + 1;
}

// Linear search comparing the enroll number as a string. If the user is missing it gives an empty
// object, so callers reading "card" or "name" from it get an empty string.
QJsonObject userIn(const QJsonObject& state, int n) {
    for (const QJsonValue v : state["users"].toArray())
        if (v["enroll_number"].toString() == QString::number(n))
            return v.toObject();
    return {};
}

// Compares the enroll number as an integer, because startState and the control writes store
// credentials with numbers.
bool credentialIn(const QJsonObject& state, int n) {
    for (const QJsonValue v : state["credentials"].toArray())
        if (v["enroll_number"].toInt() == n)
            return true;
    return false;
}

// Whether the terminal holds the effect of item n; reads have none.
bool doneOnTerminal(Op op, const QJsonObject& state, int n) {
    switch (op) {
    case Op::CardWrites:
        // Item n wrote card 1000 + n in runSdk, so only that exact value counts as done.
        return userIn(state, n)["card"].toString() == QString::number(1000 + n);
    case Op::CardRemovals:
        // A missing user also counts as having no card.
        return userIn(state, n)["card"].toString().isEmpty();
    case Op::DetailReads:
        return true;
    case Op::UserWrites:
        // runSdk writes the name "W<n>", which differs from the seeded "U<n>".
        return userIn(state, n)["name"].toString() == QStringLiteral("W%1").arg(n);
    case Op::UserDeletions:
        // Done means the user is absent, so the refused deletion of user 99 still leaves user 6 in
        // place.
        return userIn(state, n).isEmpty();
    case Op::ControlWrites:
        return credentialIn(state, n);
    case Op::ControlRemovals:
        return !credentialIn(state, n);
    }
    return false;
}

// Holds one character per answer, in item order, plus whether the sdk call threw.
struct Outcome {
    QString results; // per item answered: '+' done, '-' refused; control: '!' code 22, '.' 20
    bool threw = false;
};

// Opens a connection with a pipeline window of 4 and runs one of three pipelined calls. nextUser
// produces the items and note records each answer. A DeviceError ends the run with the answers
// received so far.
Outcome runSdk(Op op, Fault fault, EmulatorLink& emulator) {
    IDevice device = memoryDevice();
    device.PipelineWindow = Window;
    TDeviceConnection c;
    if (c.OpenConnection(device, emulator.connect()) <= 0)
        qFatal("no log-in");
    Outcome out;
    int sent = 0;
    // Every item has its own slot in a vector that is never resized, so the pointer given for an
    // item stays valid while that item is in flight.
    std::vector<IUserExt> users(Items);
    // Ignores the index and counts with `sent`. It fills the enroll number, card and name, so one
    // generator serves card writes, card removals, user writes and detail reads.
    const auto nextUser = [&](std::size_t, const IUserExt*& user) {
        if (sent == Items)
            return NextItem::End;
        IUserExt& u = users[static_cast<std::size_t>(sent)];
        u.EnrollNumber = QString::number(numberOf(op, fault, sent));
        u.Enrolls[0].EnrollNumber = u.EnrollNumber;
        u.Enrolls[0].CardNumber = QString::number(1000 + sent + 1);
        u.UserName = QStringLiteral("W%1").arg(sent + 1);
        user = &u;
        ++sent;
        return NextItem::Send;
    };
    // The index must equal the number of answers so far, so an answer out of order or a skipped
    // answer ends the run.
    const auto note = [&](std::size_t index, bool ok) {
        if (index != std::size_t(out.results.size()))
            qFatal("answer out of order");
        out.results += ok ? '+' : '-';
    };
    try {
        switch (op) {
        case Op::CardWrites:
        case Op::CardRemovals:
            c.SetUserDataPipelined(user_data::Enroll,
                                   TDeviceTools::ValueToBytes(
                                       QString::number(op == Op::CardWrites ? user_data::SetCard
                                                                            : user_data::ClearCard),
                                       3),
                                   nextUser, note);
            break;
        case Op::UserWrites:
            c.SetUserDataPipelined(user_data::WholeUser, NewByteVector(2), nextUser, note);
            break;
        case Op::DetailReads:
            // A null user means the read was refused and is recorded as '-'. A non-null user must
            // carry the name startState seeded for user index + 1.
            c.GetUserDataPipelined(user_data::WholeUser, NewByteVector(2), nextUser,
                                   [&](std::size_t index, IUserExt* user) {
                                       // Each answer is the user its item asked for.
                                       if (user &&
                                           user->UserName != QStringLiteral("U%1").arg(index + 1))
                                           qFatal("answer of another user");
                                       note(index, user != nullptr);
                                   });
            break;
        // Only user deletions reach this branch, since control operations never call runSdk.
        // `sent++` runs after numberOf reads it, so item i names user numberOf(op, fault, i).
        default:
            c.SetDeviceDataPipelined(
                device_data::Users, {},
                [&](std::size_t, ByteVector& extraData) {
                    if (sent == Items)
                        return NextItem::End;
                    extraData = TDeviceTools::EnrollNumberToBytes(
                        QString::number(numberOf(op, fault, sent++)));
                    return NextItem::Send;
                },
                note);
        }
    } catch (const DeviceError&) {
        // The results keep every answer delivered before the throw; the test expects a throw only
        // on a cut.
        out.threw = true;
    }
    return out;
}

// No exception is caught here. Each failure reaches note as ok == false, and the error code read
// afterwards tells the kinds apart.
Outcome runControl(Op op, EmulatorLink& emulator) {
    TNorviControl c;
    c.setPipelineWindow(Window);
    if (!c.OpenLink(1, emulator.connect(), 0))
        qFatal("no link");
    Outcome out;
    int sent = 0;
    const auto note = [&](std::size_t index, bool ok) {
        if (index != std::size_t(out.results.size()))
            qFatal("answer out of order");
        // The last error is read per answer. Link lost maps to '!', not linked to '.', and any
        // other refusal to '-'.
        qint32 code = 0;
        c.ReadLastError(code);
        out.results += ok                              ? '+'
                       : code == control::ErrLinkLost  ? '!'
                       : code == control::ErrNotLinked ? '.'
                                                       : '-';
    };
    if (op == Op::ControlWrites)
        c.WriteEnrollments(
            1,
            [&](std::size_t, control::WriteRequest& request) {
                if (sent == Items)
                    return NextItem::End;
                ++sent;
                // `sent` is incremented first, so item 0 writes enroll number 1 with value 1001,
                // matching what startState seeds and credentialIn looks for.
                request = {sent, 1, control::BackupCard, 0, 1000 + sent};
                return NextItem::Send;
            },
            note);
    else
        c.RemoveEnrollments(
            1,
            [&](std::size_t, control::RemoveRequest& request) {
                if (sent == Items)
                    return NextItem::End;
                ++sent;
                request = {sent, 1, control::BackupCard};
                return NextItem::Send;
            },
            note);
    // Closing comes after all answers. The control family saves its state only once the link has
    // ended, so the emulator's state reflects this run only after the close.
    c.CloseLink();
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(Fault)

class TestPipelinedLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Seven operations times three faults give 21 rows, named like "card writes, link cut".
    void itemsOverALinkFarAway_data() {
        QTest::addColumn<Op>("op");
        QTest::addColumn<Fault>("fault");
        const std::pair<const char*, Op> ops[] = {
            {"card writes", Op::CardWrites},          {"card removals", Op::CardRemovals},
            {"detail reads", Op::DetailReads},        {"user writes", Op::UserWrites},
            {"user deletions", Op::UserDeletions},    {"control writes", Op::ControlWrites},
            {"control removals", Op::ControlRemovals}};
        const std::pair<const char*, Fault> faults[] = {
            {"in order", Fault::None}, {"one refused", Fault::Refuse}, {"link cut", Fault::Cut}};
        for (const auto& [opName, op] : ops)
            for (const auto& [faultName, fault] : faults)
                QTest::addRow("%s, %s", opName, faultName) << op << fault;
    }
    void itemsOverALinkFarAway() {
        QFETCH(Op, op);
        QFETCH(Fault, fault);
        EmulatorOptions options;
        options.family = controlFamily(op) ? QStringLiteral("control") : QStringLiteral("sdk");
        // Each answer arrives 10 ms late, so several items are in flight at once.
        options.arguments = QStringList{"--latency", "10"};
        // A deletion of a user the terminal lacks is its refusal; other items are refused by
        // name.
        if (fault == Fault::Refuse && op != Op::UserDeletions)
            options.arguments << "--refuse" << faultOperation(op);
        // The emulator closes the link when it meets the fault's item.
        if (fault == Fault::Cut)
            options.arguments << "--close-after"
                              << "0"
                              << "--close-on" << faultOperation(op);
        EmulatorLink emulator;
        QVERIFY2(emulator.start(startState(op), options), qPrintable(emulator.errorText()));
        const Outcome out =
            controlFamily(op) ? runControl(op, emulator) : runSdk(op, fault, emulator);

        // `at` is the 1-based item the fault hits: 6, or 1 for deletions because their fault name
        // matches the first deletion.
        const int at = op == Op::UserDeletions && fault == Fault::Cut ? 1 : FaultAt;
        // With at = 6, a refusal expects "+++++-++++++". A cut expects five '+' for the sdk
        // family; for the control family it expects five '+', one '!' and six '.'.
        QString expected(Items, '+');
        if (fault == Fault::Refuse)
            expected[at - 1] = '-';
        if (fault == Fault::Cut)
            expected = controlFamily(op) ? QString(at - 1, '+') + '!' + QString(Items - at, '.')
                                         : QString(at - 1, '+');
        QCOMPARE(out.results, expected);
        // Only the sdk family throws on a cut; the control family reports it through per-item
        // codes.
        QCOMPARE(out.threw, fault == Fault::Cut && !controlFamily(op));

        // Done is done on the terminal; after a cut, nothing the terminal did not read. (The
        // control family saves what it holds once the link has ended.)
        emulator.stop();
        // The state is read after stop, so it includes whatever the emulator saved when the link
        // ended.
        const QJsonObject state = emulator.state();
        for (int n = 1; n <= Items; ++n) {
            // After a cut there are fewer results than items, hence the size check before
            // indexing.
            if (n <= out.results.size() && out.results[n - 1] == '+')
                QVERIFY2(doneOnTerminal(op, state, n), qPrintable(QString::number(n)));
            // Reads are skipped because doneOnTerminal is always true for them.
            if (fault == Fault::Cut && n > at && op != Op::DetailReads)
                QVERIFY2(!doneOnTerminal(op, state, n), qPrintable(QString::number(n)));
        }
    }

    // What the caller throws while items go out comes once the items in flight are answered:
    // those sent before a throw of next() are handed over, none after a throw of answered(),
    // and the link stays open.
    void aThrowWaitsForTheItemsInFlight_data() {
        // When next() throws at its third call, two items were sent and both answers are delivered
        // ("++"). When answered() throws at the first answer, nothing more is delivered ("+").
        QTest::addColumn<bool>("inNext");
        QTest::addColumn<QString>("handedOver");
        QTest::newRow("next throws at the third") << true << "++";
        QTest::newRow("answered throws at the second") << false << "+";
    }
    void aThrowWaitsForTheItemsInFlight() {
        QFETCH(bool, inNext);
        QFETCH(QString, handedOver);
        EmulatorLink emulator;
        // The detail-read state is used so that user 1 exists to receive the name.
        QVERIFY2(emulator.start(startState(Op::DetailReads), {"sdk", false, {"--latency", "10"}}),
                 qPrintable(emulator.errorText()));
        IDevice device = memoryDevice();
        device.PipelineWindow = Window;
        TDeviceConnection c;
        QVERIFY(c.OpenConnection(device, emulator.connect()) > 0);
        IUserExt user; // its name goes to user 1
        user.EnrollNumber = QStringLiteral("1");
        // A non-ASCII name checks that the name survives the write and the later read.
        user.UserName = QStringLiteral("YENİ");
        int sent = 0;
        QString results;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 c.SetUserDataPipelined(
                                     user_data::Name, NewByteVector(2),
                                     [&](std::size_t, const IUserExt*& request) {
                                         if (inNext && sent == 2)
                                             throw std::runtime_error("no more");
                                         ++sent;
                                         request = &user;
                                         // Without a throw the generator would send 12 copies of
                                         // the same request.
                                         return sent <= Items ? NextItem::Send : NextItem::End;
                                     },
                                     [&](std::size_t, bool ok) {
                                         results += ok ? '+' : '-';
                                         if (!inNext && results.size() == 1)
                                             throw std::runtime_error("enough");
                                     }));
        QCOMPARE(results, handedOver);
        // The link must still work after the throw: a plain GetUserData reads back the name the
        // pipelined writes set.
        QVERIFY(c.IsOpen());
        ByteVector property = NewByteVector(2);
        ByteVector data;
        IUserExt read;
        read.EnrollNumber = QStringLiteral("1");
        QVERIFY(c.GetUserData(user_data::Name, property, read, data));
        QCOMPARE(read.UserName, QStringLiteral("YENİ"));
    }

    // A terminal stops reading while its answers are not taken; a client sending many large
    // requests reads them meanwhile, so neither waits for the other for ever.
    void aTerminalThatStopsReadingIsNotWaitedFor() {
        // A socket pair joins a client and a thread acting as the terminal. The terminal answers
        // each request with 256 KiB and stops once receive fails or waits 5000 ms for nothing.
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        // Sixteen requests of 256 KiB make 4 MiB each way.
        constexpr std::size_t Big = 256 * 1024;
        constexpr int Requests = 16;
        std::thread terminal([fd = fds[1]] {
            FramedLink link(std::make_unique<FdTransport>(fd, true), 5000);
            const ByteVector answer(Big, 0x5a);
            frame::Frame request;
            ByteVector out;
            // The loop ends when the client closes its end, because receive then fails.
            while (link.receive(request, 5000)) {
                out.clear();
                FramedLink::encodeAnswer(out, request, frame::Ok, answer.data(), answer.size());
                link.send(out.data(), out.size());
            }
        });
        FramedLink client(std::make_unique<FdTransport>(fds[0], true), 5000);
        int sent = 0;
        int answered = 0;
        client.pipeline(
            1,
            [&](FramedLink::Request& request, std::size_t) {
                if (sent == Requests)
                    return NextItem::End;
                ++sent;
                request = {frame::GetDeviceData, ByteVector(Big, 0x33)};
                return NextItem::Send;
            },
            [&](FramedLink::Answer&& answer) {
                // Every answer must arrive whole, and each is counted.
                QCOMPARE(answer.payload.size(), Big);
                ++answered;
            });
        // Closing before the join lets the terminal's receive fail so the thread ends; joining
        // first would wait the full timeout.
        client.close();
        terminal.join();
        // All 16 answers must arrive, so neither side was left waiting on the other.
        QCOMPARE(answered, Requests);
    }
};

QTEST_GUILESS_MAIN(TestPipelinedLink)
#include "test_pipelined_link.moc"
