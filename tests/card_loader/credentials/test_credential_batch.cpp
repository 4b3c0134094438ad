// A listed run's people go pipelined to terminals 10 ms away (in memory): the log keeps the
// order and texts of one person at a time, a refused person leaves the others done, a link cut
// in the middle logs done only what the terminal did, and the terminal control asks for write
// mode once around the people. Several terminals at once log as one after the other.
#include "control_codec.h"
#include "credential_run.h"
#include "emulator_link.h"
#include "frame.h"
#include "prompt.h"
#include "scripted_prompt.h"

#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <map>

namespace {

// Op picks upload or removal, and Fault picks what the emulator does to person FaultAt.
enum class Op { Upload, Remove };
enum class Fault { None, Refuse, Cut };

// Person 0004 has no card. An upload logs " kart/sifre boş." for that person and writes nothing.
constexpr int People = 5; // 0001 .. 0005; 0004 has no card
// This number is appended to the emulator's fault name, so the fault hits person 0003.
constexpr int FaultAt = 3;

// Person n is "000n", named "Pn", with card 1000 + n. For example, n = 2 gives {"0002", "P2",
// "1002", ""}, and n = 4 gives an empty card.
QVector<CredentialPerson> people() {
    QVector<CredentialPerson> persons;
    for (int n = 1; n <= People; ++n)
        persons.append({QStringLiteral("000%1").arg(n), QStringLiteral("P%1").arg(n),
                        n == 4 ? QString() : QString::number(1000 + n), QString()});
    return persons;
}

// Every terminal shares the same address and port, because openLink in run finds the emulator by
// kod alone.
TerminalValues terminal(const QString& kod, const QString& type) {
    TerminalValues t;
    t.kod = kod;
    t.ad = QStringLiteral("T") + kod;
    t.source = QStringLiteral("127.0.0.1");
    t.port = QStringLiteral("5005");
    t.deviceNum = QStringLiteral("1");
    t.commPassword = QStringLiteral("0");
    t.cihaztipi = type;
    return t;
}

// Every person known with a card on the terminal, for a removal to take away.
QJsonObject stateWithCards(bool control) {
    QJsonObject s = EmulatorProcess::defaultState();
    QJsonArray users;
    QJsonArray credentials;
    for (int n = 1; n <= People; ++n) {
        users.append(QJsonObject{{"enroll_number", QString::number(n)},
                                 {"card", QString::number(1000 + n)}});
        credentials.append(QJsonObject{
            {"enroll_number", n}, {"backup_number", control::BackupCard}, {"value", 1000 + n}});
    }
    // The control family keeps its cards in credentials with no users; the other family keeps them
    // as the card of each user.
    s.insert("users", control ? QJsonArray{} : users);
    if (control)
        s.insert("credentials", credentials);
    return s;
}

// For the control family, any credential with enroll number n counts as stored. For the other
// family, user n must exist and have a non-empty card.
bool stored(const QJsonObject& state, bool control, int n) {
    if (control) {
        for (const QJsonValue v : state["credentials"].toArray())
            if (v["enroll_number"].toInt() == n)
                return true;
        return false;
    }
    for (const QJsonValue v : state["users"].toArray())
        if (v["enroll_number"].toString() == QString::number(n))
            return !v["card"].toString().isEmpty();
    return false;
}

// The requests a client sends, named by command ("C2:0" for the write mode flag), as they go.
class Recording : public Transport {
public:
    Recording(std::unique_ptr<Transport> link, QStringList& requests)
        : link_(std::move(link)), requests_(requests) {}
    void write(const std::uint8_t* data, std::size_t size, int timeoutMs) override {
        // Bytes are buffered until a whole frame is there. A frame split over several writes, or
        // several frames in one write, is therefore named once per frame.
        pending_.insert(pending_.end(), data, data + size);
        frame::Frame f;
        std::size_t used = 0;
        while (frame::decode(pending_.data(), pending_.size(), f, used) == frame::Parse::Complete) {
            // The command is named in upper-case hex; a set-enabled request also carries its flag,
            // as in "C2:1".
            QString name = QString::number(f.command, 16).toUpper();
            if (f.command == control::CmdSetEnabled)
                name += QLatin1Char(':') + QString::number(control::decodeInt(f.payload));
            requests_.append(name);
            // Only the bytes of the decoded frame are dropped, so the start of the next frame
            // stays buffered.
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(used));
        }
        // The bytes go on to the link unchanged; recording never alters what the terminal
        // receives.
        link_->write(data, size, timeoutMs);
    }
    // Answers are passed through without being recorded.
    std::size_t read(std::uint8_t* data, std::size_t max, int timeoutMs) override {
        return link_->read(data, max, timeoutMs);
    }
    void close() override { link_->close(); }

private:
    std::unique_ptr<Transport> link_;
    QStringList& requests_;
    ByteVector pending_;
};

struct Run {
    // Stays Stopped unless the run returns an outcome.
    RunOutcome outcome = RunOutcome::Stopped;
    QStringList lines;
    int failedTerminals = 0;
};

// The run over the emulated terminals, one per row by its kod; a kod without one cannot be
// reached.
// progress (when given) is cancelled as the link to terminal 1 is opened.
Run run(Op op, const QVector<TerminalValues>& terminals, std::map<QString, EmulatorLink*> links,
        int parallel, QStringList* requests = nullptr, Progress* progress = nullptr) {
    CredentialRequest request;
    request.terminals = terminals;
    request.persons = people();
    request.scope = PersonScope::Listed;
    request.kind = CredentialKind::Card;
    request.parallel = parallel;
    TNorviControl control;
    // There is no SDK connection at the start; devices holds a reference to this pointer together
    // with the control and the enrollment data.
    std::unique_ptr<TDeviceConnection> sdkConnection;
    std::vector<qint32> enrollData(355, 0);
    CredentialDevices devices{control, sdkConnection, enrollData};
    devices.timeoutMs = 3000;
    devices.pipelineWindow = 2;
    // With parallel above 1, openLink can be called for several terminals at once. It reads the
    // shared map and may cancel progress, so the calls are serialised.
    QMutex mutex;
    devices.openLink = [&](const TerminalValues& t) -> std::unique_ptr<Transport> {
        const QMutexLocker lock(&mutex);
        // In terminalsAtOnceStop, this cancels the run just as terminal 1 is being reached, while
        // terminal 2 is started beside it.
        if (progress && t.kod == QLatin1String("1"))
            progress->cancel();
        const auto link = links.find(t.kod);
        // A kod with no emulator throws an I/O DeviceError, which the run handles like a terminal
        // it cannot reach.
        if (link == links.end())
            throw DeviceError(DeviceError::Kind::Io, QStringLiteral("unreachable"));
        if (requests)
            return std::make_unique<Recording>(link->second->connect(), *requests);
        return link->second->connect();
    };
    ScriptedPrompt prompt(QStringLiteral("cardpush"));
    LineCollector memo;
    NullProgress quiet;
    // Without a given progress, the run reports to a NullProgress.
    Progress& shown = progress ? *progress : quiet;
    Run r;
    r.outcome = op == Op::Upload
                    ? uploadCredentials(request, devices, prompt, memo, shown, &r.failedTerminals)
                    : removeCredentials(request, devices, prompt, memo, shown, &r.failedTerminals);
    // The connection time in a label varies.
    static const QRegularExpression stamp(QStringLiteral(" Terminale bağlandı\\..+(?= yazma)"));
    // The line is a copy because replace changes it in place.
    for (QString line : memo.lines())
        r.lines << line.replace(stamp, QStringLiteral(" Terminale bağlandı."));
    return r;
}

} // namespace

// The enums must be declared metatypes before QTest can hold them in data columns.
Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(Fault)

class TestCredentialBatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listedRunFarAway_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<Op>("op");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QStringList>("lines");
        const QString ip = QStringLiteral(" 127.0.0.1");
        const QString empty = QStringLiteral(" kart/sifre boş.");
        // For example, person(3) gives "0003 P3".
        const auto person = [](int n) { return QStringLiteral("000%1 P%1").arg(n); };
        // For example, control(3, 7) gives "--> 0003 P3 (Error code:7)".
        const auto control = [&](int n, int code) {
            return QStringLiteral("--> %1 (Error code:%2)").arg(person(n)).arg(code);
        };
        QTest::newRow("SelvanoNorvi upload")
            << kSelvanoNorvi << Op::Upload << Fault::None
            << QStringList{person(1) + ip + " ok", person(2) + ip + " ok", person(3) + ip + " ok",
                           empty, person(5) + ip + " ok"};
        QTest::newRow("SelvanoNorvi upload, one refused")
            << kSelvanoNorvi << Op::Upload << Fault::Refuse
            << QStringList{person(1) + ip + " ok", person(2) + ip + " ok", control(3, 7), empty,
                           person(5) + ip + " ok"};
        // After the cut, person 3 gets code 22 and person 5 gets code 20. Person 4 still logs the
        // empty-card line, because an upload sends nothing for that person.
        QTest::newRow("SelvanoNorvi upload, link cut")
            << kSelvanoNorvi << Op::Upload << Fault::Cut
            << QStringList{person(1) + ip + " ok", person(2) + ip + " ok", control(3, 22), empty,
                           control(5, 20)};
        QTest::newRow("SelvanoNorvi removal")
            << kSelvanoNorvi << Op::Remove << Fault::None
            << QStringList{person(1) + " CİHAZDAN SİLİNDİ", person(2) + " CİHAZDAN SİLİNDİ",
                           person(3) + " CİHAZDAN SİLİNDİ", person(4) + " CİHAZDAN SİLİNDİ",
                           person(5) + " CİHAZDAN SİLİNDİ"};
        QTest::newRow("SelvanoNorvi removal, one refused")
            << kSelvanoNorvi << Op::Remove << Fault::Refuse
            << QStringList{person(1) + " CİHAZDAN SİLİNDİ", person(2) + " CİHAZDAN SİLİNDİ",
                           control(3, 7), person(4) + " CİHAZDAN SİLİNDİ",
                           person(5) + " CİHAZDAN SİLİNDİ"};
        // A removal needs no card, so person 4 is sent to the terminal and also gets code 20 after
        // the cut.
        QTest::newRow("SelvanoNorvi removal, link cut")
            << kSelvanoNorvi << Op::Remove << Fault::Cut
            << QStringList{person(1) + " CİHAZDAN SİLİNDİ", person(2) + " CİHAZDAN SİLİNDİ",
                           control(3, 22), control(4, 20), control(5, 20)};
        // For the SelvanoR family, a cut ends that terminal's log at person 3 with this line;
        // persons 4 and 5 get no line.
        const QString dropped = QStringLiteral(" T1 (127.0.0.1) HATA!!!..Terminal bağlantısı koptu "
                                               "veya kurulamadı. Kişi: ") +
                                person(3);
        QTest::newRow("SelvanoR upload")
            << kSelvanoR << Op::Upload << Fault::None
            << QStringList{person(1) + ip + " ok", person(2) + ip + " ok", person(3) + ip + " ok",
                           empty, person(5) + ip + " ok"};
        QTest::newRow("SelvanoR upload, one refused")
            << kSelvanoR << Op::Upload << Fault::Refuse
            << QStringList{person(1) + ip + " ok", person(2) + ip + " ok",
                           person(3) + ip + " set card: Fail", empty, person(5) + ip + " ok"};
        QTest::newRow("SelvanoR upload, link cut")
            << kSelvanoR << Op::Upload << Fault::Cut
            << QStringList{person(1) + ip + " ok", person(2) + ip + " ok", dropped};
        QTest::newRow("SelvanoR removal")
            << kSelvanoR << Op::Remove << Fault::None
            << QStringList{person(1) + ip + " silindi", person(2) + ip + " silindi",
                           person(3) + ip + " silindi", person(4) + ip + " silindi",
                           person(5) + ip + " silindi"};
        QTest::newRow("SelvanoR removal, one refused")
            << kSelvanoR << Op::Remove << Fault::Refuse
            << QStringList{person(1) + ip + " silindi", person(2) + ip + " silindi",
                           person(3) + ip + " hata silinemdi!!", person(4) + ip + " silindi",
                           person(5) + ip + " silindi"};
        QTest::newRow("SelvanoR removal, link cut")
            << kSelvanoR << Op::Remove << Fault::Cut
            << QStringList{person(1) + ip + " silindi", person(2) + ip + " silindi", dropped};
    }
    void listedRunFarAway() {
        QFETCH(QString, type);
        QFETCH(Op, op);
        QFETCH(Fault, fault);
        QFETCH(QStringList, lines);
        const bool control = type == kSelvanoNorvi;
        const QString item = QString::number(FaultAt);
        // Examples of fault names: "write:11:3" for a control upload and "set_user_data:7:8:3" for
        // a SelvanoR removal. FaultAt is the last part of each name.
        const QString name =
            control ? (op == Op::Upload ? "write:11:" : "remove:11:") + item
                    : (op == Op::Upload ? "set_user_data:7:7:" : "set_user_data:7:8:") + item;
        EmulatorOptions options;
        options.family = control ? QStringLiteral("control") : QStringLiteral("sdk");
        options.arguments = QStringList{"--latency", "10"};
        if (fault == Fault::Refuse)
            options.arguments << "--refuse" << name;
        // A close-after of 0 with close-on makes the emulator drop the link at the named call.
        if (fault == Fault::Cut)
            options.arguments << "--close-after"
                              << "0"
                              << "--close-on" << name;
        EmulatorLink emulator;
        // An upload starts from an empty terminal, and a removal starts with every person's card
        // on it.
        QVERIFY2(emulator.start(op == Op::Upload ? EmulatorProcess::defaultState()
                                                 : stateWithCards(control),
                                options),
                 qPrintable(emulator.errorText()));
        const Run r = run(op, {terminal("1", type)}, {{"1", &emulator}}, 1);
        QCOMPARE(r.outcome, RunOutcome::Finished);
        QCOMPARE(r.lines, lines);
        // Every fault row counts exactly one failed terminal.
        QCOMPARE(r.failedTerminals, fault == Fault::None ? 0 : 1);

        // What the log calls done is done; after a cut nothing the terminal did not read.
        emulator.stop();
        const QJsonObject state = emulator.state();
        for (int n = 1; n <= People; ++n) {
            // Line n - 1 belongs to person n, because each person gets one line in order,
            // including person 4's empty-card line. value() gives an empty line past the end, so a
            // SelvanoR log that was cut short counts as not done.
            const QString line = lines.value(n - 1);
            const bool done = line.endsWith(QLatin1String(" ok")) ||
                              line.endsWith(QLatin1String("SİLİNDİ")) ||
                              line.endsWith(QLatin1String(" silindi"));
            if (done)
                QVERIFY2(stored(state, control, n) == (op == Op::Upload), qPrintable(line));
            // After a cut, persons 4 and 5 must still be as they started; person 4 is left out of
            // this check.
            if (fault == Fault::Cut && n > FaultAt && n != 4)
                QVERIFY2(stored(state, control, n) == (op == Op::Remove), qPrintable(line));
        }
        // A link that is gone cannot give the terminal back; otherwise it is given back.
        if (control && fault != Fault::Cut)
            QCOMPARE(state["write_mode"].toBool(true), false);
    }

    // The terminal control asks for write mode once, writes every person in it and gives the
    // terminal back before it lets go.
    void writeModeOnceAroundThePeople() {
        EmulatorLink emulator;
        EmulatorOptions options;
        options.family = QStringLiteral("control");
        options.arguments = QStringList{"--latency", "10"};
        QVERIFY2(emulator.start(EmulatorProcess::defaultState(), options),
                 qPrintable(emulator.errorText()));
        QStringList requests;
        const Run r =
            run(Op::Upload, {terminal("1", kSelvanoNorvi)}, {{"1", &emulator}}, 1, &requests);
        QCOMPARE(r.lines.size(), People);
        // C1 opens and C5 closes. Inside them, the control enters write mode once with C2:0, sends
        // four C3 requests (five people minus 0004, who has no card) and switches back with C2:1.
        QCOMPARE(requests, (QStringList{"C1", "C2:0", "C3", "C3", "C3", "C3", "C2:1", "C5"}));
    }

    // Closing sends a switch back only when the control left the terminal in write mode.
    void closingSendsWhatIsHeld_data() {
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<QString>("calls"); // before closing: E enter write mode, N normal
        QTest::addColumn<QStringList>("requests");
        // With nothing held, closing sends no switch. A held switch back (EN) sends the same
        // single C2:1 as an open write mode (E). If write mode was refused, closing sends no C2:1
        // at all.
        QTest::newRow("nothing held") << QStringList{} << "" << QStringList{"C1", "C5"};
        QTest::newRow("in write mode")
            << QStringList{} << "E" << QStringList{"C1", "C2:0", "C2:1", "C5"};
        QTest::newRow("switch back held")
            << QStringList{} << "EN" << QStringList{"C1", "C2:0", "C2:1", "C5"};
        QTest::newRow("write mode refused")
            << QStringList{"--refuse", "set_enabled:0"} << "E" << QStringList{"C1", "C2:0", "C5"};
    }
    void closingSendsWhatIsHeld() {
        QFETCH(QStringList, refused);
        QFETCH(QString, calls);
        QFETCH(QStringList, requests);
        EmulatorLink emulator;
        EmulatorOptions options;
        options.family = QStringLiteral("control");
        options.arguments = refused;
        QVERIFY2(emulator.start(EmulatorProcess::defaultState(), options),
                 qPrintable(emulator.errorText()));
        QStringList sent;
        TNorviControl control;
        QVERIFY(control.OpenLink(1, std::make_unique<Recording>(emulator.connect(), sent), 0));
        // The return values are ignored here; only the requests that were sent are compared.
        for (const QChar call : calls)
            control.SetDeviceEnabled(1, call == 'E' ? 0 : 1);
        control.CloseLink();
        QCOMPARE(sent, requests);
    }

    // Terminals served at once log what one after the other logs, line for line, and fail
    // alike.
    void terminalsAtOnceLogAsOneAfterTheOther_data() {
        QTest::addColumn<Op>("op");
        QTest::newRow("upload") << Op::Upload;
        QTest::newRow("removal") << Op::Remove;
    }
    void terminalsAtOnceLogAsOneAfterTheOther() {
        QFETCH(Op, op);
        // 1 and 5 are SelvanoNorvi terminals, 2 a SelvanoR one; 3 is of no family and 4 cannot be
        // reached.
        const QVector<TerminalValues> terminals = {
            terminal("1", kSelvanoNorvi), terminal("2", kSelvanoR), terminal("3", "Brennsoft"),
            terminal("4", kSelvanoR), terminal("5", kSelvanoNorvi)};
        std::map<QString, EmulatorLink> emulators;
        std::map<QString, EmulatorLink*> links;
        // Each run meets the terminals as they were.
        const auto startTerminals = [&] {
            for (const char* kod : {"1", "2", "5"}) {
                // Of the three emulated terminals, only "2" uses the SDK family.
                const bool control = QLatin1String(kod) != QLatin1String("2");
                EmulatorOptions options;
                options.family = control ? QStringLiteral("control") : QStringLiteral("sdk");
                options.arguments = QStringList{"--latency", "10"};
                if (!emulators[kod].start(stateWithCards(control), options))
                    return false;
                links[kod] = &emulators[kod];
            }
            return true;
        };
        QVERIFY(startTerminals());
        const Run oneByOne = run(op, terminals, links, 1);
        QVERIFY(startTerminals());
        const Run atOnce = run(op, terminals, links, 5);
        QCOMPARE(atOnce.outcome, oneByOne.outcome);
        QCOMPARE(atOnce.lines, oneByOne.lines);
        QCOMPARE(atOnce.failedTerminals, oneByOne.failedTerminals);
        // In both runs, exactly one terminal counts as failed.
        QCOMPARE(oneByOne.failedTerminals, 1);
        // Five people on each of three served terminals already give 15 lines, and the log must
        // have more than that.
        QVERIFY(oneByOne.lines.size() > 3 * People);
    }

    // Stopped while the first two of five terminals are served at once: they are given back,
    // the others are not touched, and the run says it was cancelled.
    void terminalsAtOnceStop() {
        NullProgress progress;
        std::map<QString, EmulatorLink> emulators;
        std::map<QString, EmulatorLink*> links;
        QVector<TerminalValues> terminals;
        for (const char* kod : {"1", "2", "3", "4", "5"}) {
            EmulatorOptions options;
            options.family = QStringLiteral("control");
            options.arguments = QStringList{"--latency", "10"};
            QVERIFY(emulators[kod].start(EmulatorProcess::defaultState(), options));
            links[kod] = &emulators[kod];
            terminals.append(terminal(kod, kSelvanoNorvi));
        }
        // Two terminals are served at once, and opening terminal 1 cancels the run.
        const Run r = run(Op::Upload, terminals, links, 2, nullptr, &progress);
        QCOMPARE(r.outcome, RunOutcome::Cancelled);
        for (auto& [kod, emulator] : emulators) {
            emulator.stop();
            const QJsonObject state = emulator.state();
            QVERIFY2(!state["write_mode"].toBool(), qPrintable(kod));
            // Terminals 1 and 2 were already started when the run was cancelled; the other three
            // must hold no credentials.
            if (kod != "1" && kod != "2")
                QVERIFY2(state["credentials"].toArray().isEmpty(), qPrintable(kod));
        }
    }

    // The window serves its chosen terminals at once up to [Options] paralelTerminal.
    void parallelLimitFromSettings_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("limit");
        // A missing file or key, 0, 65 and a value that is not a number all fall back to
        // DefaultParallelTerminals. The section and key names match in any letter case, and a
        // space before the number is accepted.
        QTest::newRow("no file") << QByteArray() << DefaultParallelTerminals;
        QTest::newRow("not set") << QByteArray("[Options]\r\nveriSil=0\r\n")
                                 << DefaultParallelTerminals;
        QTest::newRow("eight") << QByteArray("[options]\r\nParalelTerminal= 8\r\n") << 8;
        QTest::newRow("one") << QByteArray("[Options]\r\nparalelTerminal=1\r\n") << 1;
        QTest::newRow("none at once")
            << QByteArray("[Options]\r\nparalelTerminal=0\r\n") << DefaultParallelTerminals;
        QTest::newRow("too many") << QByteArray("[Options]\r\nparalelTerminal=65\r\n")
                                  << DefaultParallelTerminals;
        QTest::newRow("no number")
            << QByteArray("[Options]\r\nparalelTerminal=hepsi\r\n") << DefaultParallelTerminals;
    }
    void parallelLimitFromSettings() {
        QFETCH(QByteArray, settings);
        QFETCH(int, limit);
        QTemporaryDir dir;
        const QString path = dir.filePath("Settings.ini");
        // The "no file" row has a null QByteArray, so no Settings.ini is written in the temporary
        // directory.
        if (!settings.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        QCOMPARE(parallelTerminals(path), limit);
    }
};

QTEST_GUILESS_MAIN(TestCredentialBatch)
#include "test_credential_batch.moc"
