// The client against a scripted terminal (in memory) that answers with hostile or broken frame
// sequences: every one is an error, and the caller's vector stays as it was.
#include "emulator_link.h"
#include "framed_link.h"
#include "protocol_codes.h"
#include "sdk.h"
#include "wire_codec.h"

#include <QTest>
#include <chrono>
#include <thread>

namespace {

// One answer frame of the script; the sequence number is the request's plus `sequenceShift`.
struct Scripted {
    std::uint8_t status = frame::Ok;
    ByteVector payload;
    int sequenceShift = 0;
};

ByteVector chunk(std::uint32_t total, const ByteVector& piece) {
    ByteVector out;
    wire::Writer(out).u32(total);
    out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

// Answers the log-in over an in-memory link, then answers the next request with the script.
class ScriptedTerminal {
public:
    // trickleMs > 0: the answer goes out one byte at a time, each after that wait.
    explicit ScriptedTerminal(std::vector<Scripted> script, int trickleMs = 0)
        : script_(std::move(script)), trickleMs_(trickleMs) {
        TransportPair pair = makeMemoryTransportPair();
        client_ = std::move(pair.first);
        thread_ = std::thread([this, end = std::move(pair.second)]() mutable {
            FramedLink link(std::move(end));
            try {
                serve(link);
            } catch (const DeviceError&) {
                // The client gave the link up while the answer was still going out.
            }
        });
    }
    ~ScriptedTerminal() { thread_.join(); }
    // The client's end, once.
    std::unique_ptr<Transport> link() { return std::move(client_); }

private:
    void serve(FramedLink& link) {
        frame::Frame login;
        frame::Frame request;
        if (!link.receive(login, 1000))
            return;
        ByteVector accepted;
        FramedLink::encodeAnswer(accepted, login, frame::Ok, nullptr, 0);
        link.send(accepted.data(), accepted.size());
        if (!link.receive(request, 1000))
            return;
        ByteVector out;
        for (const Scripted& s : script_) {
            frame::Frame f = request;
            f.sequence = static_cast<std::uint16_t>(f.sequence + s.sequenceShift);
            frame::encodeInto(out, f.command, s.status, f.device, f.sequence, s.payload.data(),
                              s.payload.size());
        }
        if (trickleMs_ > 0) {
            for (const std::uint8_t byte : out) {
                std::this_thread::sleep_for(std::chrono::milliseconds(trickleMs_));
                link.send(&byte, 1);
            }
        } else {
            link.send(out.data(), out.size());
        }
        // Wait until the client gives up the link.
        while (link.receive(request, 1000)) {
        }
    }

    std::vector<Scripted> script_;
    int trickleMs_ = 0;
    std::unique_ptr<Transport> client_;
    std::thread thread_;
};

// The scripted terminal's device, given up after a second of silence.
IDevice scriptedDevice() {
    IDevice d;
    d.DeviceNumber = 1;
    d.TimeoutMs = 1000;
    return d;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Scripted>)

class TestClientAnswers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void brokenAnswersAreErrors_data() {
        QTest::addColumn<std::vector<Scripted>>("script");
        QTest::addColumn<bool>("ok");
        const ByteVector a(10, 0xAA);
        QTest::newRow("two pieces, whole") << std::vector<Scripted>{{frame::Chunk, chunk(20, a), 0},
                                                                    {frame::Chunk, chunk(20, a), 0}}
                                           << true;
        QTest::newRow("size changes between pieces")
            << std::vector<Scripted>{{frame::Chunk, chunk(20, a), 0},
                                     {frame::Chunk, chunk(30, a), 0}}
            << false;
        QTest::newRow("piece beyond the size")
            << std::vector<Scripted>{{frame::Chunk, chunk(15, a), 0},
                                     {frame::Chunk, chunk(15, a), 0}}
            << false;
        QTest::newRow("ends early with an Ok frame")
            << std::vector<Scripted>{{frame::Chunk, chunk(20, a), 0}, {frame::Ok, a, 0}} << false;
        QTest::newRow("refusal between pieces")
            << std::vector<Scripted>{{frame::Chunk, chunk(20, a), 0}, {frame::Refused, {}, 0}}
            << false;
        QTest::newRow("empty piece")
            << std::vector<Scripted>{{frame::Chunk, chunk(20, {}), 0}} << false;
        QTest::newRow("piece without its size")
            << std::vector<Scripted>{{frame::Chunk, {1, 2}, 0}} << false;
        QTest::newRow("a size past every terminal")
            << std::vector<Scripted>{{frame::Chunk, chunk(0xFFFFFFF0u, a), 0}} << false;
        QTest::newRow("a size just past what a terminal holds")
            << std::vector<Scripted>{{frame::Chunk, chunk((64u << 20) + 1, a), 0}} << false;
        QTest::newRow("another request's answer")
            << std::vector<Scripted>{{frame::Ok, a, 1}} << false;
        QTest::newRow("unknown status") << std::vector<Scripted>{{0x42, a, 0}} << false;
    }
    void brokenAnswersAreErrors() {
        QFETCH(std::vector<Scripted>, script);
        QFETCH(bool, ok);
        ScriptedTerminal terminal(script);
        IDevice d = scriptedDevice();
        TDeviceConnection c;
        QVERIFY(c.OpenConnection(d, terminal.link()));
        ByteVector prop = NewByteVector(2);
        const ByteVector request = {10, 1, 1, 24, 3, 5};
        ByteVector data = request;
        if (ok) {
            QVERIFY(c.GetDeviceData(device_data::Records, prop, d, data));
            QCOMPARE(data, ByteVector(20, 0xAA));
            c.CloseConnection();
            return;
        }
        QVERIFY_THROWS_EXCEPTION(DeviceError, c.GetDeviceData(device_data::Records, prop, d, data));
        QCOMPARE(data, request);
        QVERIFY(!c.IsOpen());
    }

    // An information answer is a few hundred bytes: one announced or sent longer than 4,096 is
    // refused as it comes (the terminal sends only the first piece: waiting for the rest would
    // be a time-out, not this refusal), and the link is closed.
    void longInformationAnswersAreRefused_data() {
        QTest::addColumn<std::vector<Scripted>>("script");
        QTest::newRow("a piece announcing 64 MiB")
            << std::vector<Scripted>{{frame::Chunk, chunk(64u << 20, ByteVector(10, 0)), 0}};
        QTest::newRow("a piece announcing 4,097 bytes")
            << std::vector<Scripted>{{frame::Chunk, chunk(4097, ByteVector(10, 0)), 0}};
        QTest::newRow("one frame of 4,097 bytes")
            << std::vector<Scripted>{{frame::Ok, ByteVector(4097, 0), 0}};
    }
    void longInformationAnswersAreRefused() {
        QFETCH(std::vector<Scripted>, script);
        ScriptedTerminal terminal(script);
        IDevice d = scriptedDevice();
        TDeviceConnection c;
        QVERIFY(c.OpenConnection(d, terminal.link()) > 0);
        TerminalInfo info;
        info.model = QStringLiteral("as before");
        try {
            c.GetTerminalInfo(d, info);
            QFAIL("a long information answer was taken");
        } catch (const DeviceError& e) {
            QVERIFY2(e.kind() == DeviceError::Kind::Protocol, e.what());
        }
        QCOMPARE(info.model, QStringLiteral("as before"));
        QVERIFY(!c.IsOpen());
    }

    // An answer whose bytes keep coming, but more slowly than the least pace over a whole
    // window, is given up; the same answer at link speed completes. The window is shortened.
    void slowAnswersAreGivenUp_data() {
        QTest::addColumn<int>("trickleMs");
        QTest::addColumn<bool>("ok");
        QTest::newRow("a byte every 25 ms: 40 bytes/s") << 25 << false;
        QTest::newRow("the same answer at once") << 0 << true;
    }
    void slowAnswersAreGivenUp() {
        QFETCH(int, trickleMs);
        QFETCH(bool, ok);
        const ByteVector a(60, 0xAA);
        ScriptedTerminal terminal(
            {{frame::Chunk, chunk(120, a), 0}, {frame::Chunk, chunk(120, a), 0}}, trickleMs);
        IDevice d;
        d.DeviceNumber = 1;
        d.TimeoutMs = 1000; // silence: never reached by either row
        d.MinAnswerRate = 100;
        d.AnswerRateWindowMs = 300;
        TDeviceConnection c;
        QVERIFY(c.OpenConnection(d, terminal.link()));
        ByteVector prop = NewByteVector(2);
        ByteVector data = {10, 1, 1, 24, 3, 5};
        if (ok) {
            QVERIFY(c.GetDeviceData(device_data::Records, prop, d, data));
            QCOMPARE(data, ByteVector(120, 0xAA));
            c.CloseConnection();
            return;
        }
        try {
            c.GetDeviceData(device_data::Records, prop, d, data);
            QFAIL("a trickling answer was taken");
        } catch (const DeviceError& e) {
            QVERIFY(e.kind() == DeviceError::Kind::TooSlow);
        }
        QVERIFY(!c.IsOpen());
    }

    // A terminal that answers every request slowly, each answer too short to fill a window,
    // is given up all the same: the windows run over the waits of all its answers. The window
    // is shortened: 1 s of waiting.
    void slowShortAnswersAreGivenUpTogether() {
        QJsonObject state = EmulatorProcess::defaultState();
        state["faults"] = QJsonObject{{"trickle", "*"}, {"trickle_ms", 20}}; // 50 bytes/s
        EmulatorLink terminal;
        QVERIFY2(terminal.start(state), qPrintable(terminal.errorText()));
        IDevice d = memoryDevice();
        d.MinAnswerRate = 100;
        d.AnswerRateWindowMs = 1000;
        TDeviceConnection c;
        QVERIFY(c.OpenConnection(d, terminal.connect())); // 18 bytes: 0.36 s
        int answered = 0;
        try {
            for (; answered < 10; ++answered) {
                ByteVector prop = NewByteVector(2);
                c.SetDeviceData(
                    device_data::CommStatus, prop, d,
                    TDeviceTools::ValueToBytes(QString::number(device_data::CommStatusBusy),
                                               value_type::Int32));
            }
            QFAIL("ten slow answers were all taken");
        } catch (const DeviceError& e) {
            QVERIFY(e.kind() == DeviceError::Kind::TooSlow);
        }
        // The third wait (the log-in's, one status's, then this one's) passes the window; each
        // answer alone never does.
        QCOMPARE(answered, 1);
        QVERIFY(!c.IsOpen());
        terminal.stop();
    }
};

QTEST_GUILESS_MAIN(TestClientAnswers)
#include "test_client_answers.moc"
