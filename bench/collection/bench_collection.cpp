// Collection speed and memory, as ratios to a baseline measured side by side in the same run.
// Exits with 1 when a collection did not write every record or its files differ from the
// baseline's.
//
// bench_collection [RECORDS] [TERMINALS] [DEAD] [PAIRS]   (defaults 200000 50 10 20)
// bench_collection --scaling [PAIRS]                       (10,000, 200,000 and 1,000,000 records)
// bench_collection --exactly-once [PAIRS]                  (steps 4 and 5 alone, default 10)
//
// 1. One emulated terminal with RECORDS records: `selvanor collect --all` into veri.txt,
//    veri2.txt and the backup file, alternated PAIRS times with the baseline: the records
//    answer's bytes read from a plain loopback socket, then the same lines written to three
//    files by one buffered write loop each with one fsync. The lines of the baseline are made
//    here from the decoded records with Qt's own date functions, and every file selvanor writes
//    must equal them byte for byte. Peak memory is selvanor's own.
// 2. TERMINALS emulated terminals of which DEAD accept the link but never answer: the plain
//    run, then --parallel 1, 4, 8 and 16; every run's veri.txt must equal the plain run's.
// 3. Only new records (--new-only): a terminal with RECORDS old records and 100 new ones,
//    collected after a first run delivered the old ones, against a full download (bytes on the
//    wire and time) and against downloading the 100 records alone (time); and what keeping the
//    delivered records costs a first run of RECORDS records. Each measured run alternates with
//    its baseline PAIRS times, in this process (the emulated terminal is another process).
// 4. The check before a clear: 160,000 records stamped in one second against as many spread
//    over days, each collected with clearing (the terminal refuses the clear itself, so every
//    run does the same work), alternated in this process.
// 5. A first --new-only run against a plain collect of the same terminal, 200,000 and
//    1,000,000 records, each a child process: time and peak memory.

#include "child_run.h"
#include "collection.h"
#include "delivered_records.h"
#include "emulator_process.h"
#include "log_database.h"
#include "prompt.h"
#include "side_by_side.h"
#include "terminal_registry.h"
#include "terminal_session.h"
#include "terminal_turn.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <ctime>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QTextStream out(stdout);

QString binDir() {
    const QString env = qEnvironmentVariable("SELVANO_BIN_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

QString addTerminal(const QString& folder, const QString& name, quint16 port, const QString& ip) {
    TerminalRecord row;
    row.name = name;
    row.terminalNo = QStringLiteral("1");
    row.tip = QStringLiteral("ethernet");
    row.ip = ip;
    row.netPort = QString::number(port);
    row.password = QStringLiteral("0");
    return TerminalRegistry(QDir(folder).filePath(QStringLiteral("Data.db"))).insert(row);
}

QString newStore(QTemporaryDir& dir, const QByteArray& options) {
    const QString folder = dir.path() + QLatin1Char('/');
    QString error;
    if (!TerminalRegistry::createStore(folder, &error))
        qFatal("%s", qPrintable(error));
    QFile settings(folder + QStringLiteral("Settings.ini"));
    if (!settings.open(QIODevice::WriteOnly))
        qFatal("cannot write Settings.ini");
    settings.write("[Options]\r\n" + options);
    return folder;
}

// The records answer read once through the protocol client: by dates from 2010 on, or by
// position after the one given; and the lines it gives, made with Qt's date functions: the
// bytes every record file must hold.
ByteVector recordsAnswer(quint16 port, std::optional<std::uint64_t> after = std::nullopt) {
    TerminalRecord row;
    row.terminalNo = QStringLiteral("1");
    row.tip = QStringLiteral("ethernet");
    row.ip = QStringLiteral("127.0.0.1");
    row.netPort = QString::number(port);
    row.password = QStringLiteral("0");
    DeviceSession session;
    if (!OpenSession(session, row))
        qFatal("cannot reach the emulated terminal");
    const std::unique_ptr<AttendanceTerminal> terminal = attendanceTerminal(session);
    DeviceWork work;
    ByteVector answer;
    if (after)
        terminal->readRecordsAfter(work, *after, answer);
    else
        terminal->readRecordsByDates(work, QDate(2010, 1, 1), QDate(2255, 12, 31), answer);
    session.CloseSession();
    return answer;
}

QByteArray expectedLines(const ByteVector& answer) {
    QByteArray lines;
    for (const IRecordExt& r : TDeviceTools::BytesToRecords(answer)) {
        lines += (r.EnrollNumber.rightJustified(5, QLatin1Char('0')) + QLatin1Char(' ') +
                  r.RecordTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QLatin1Char(' ') +
                  QString::number(r.TerminalNumber).rightJustified(2, '0') + QLatin1Char(' ') +
                  QString::number(r.StateCode).rightJustified(2, '0') +
                  QStringLiteral("  127.0.0.1\r\n"))
                     .toUtf8();
    }
    return lines;
}

// A sender process answers every one-byte request with the answer's bytes, as the terminal is
// a process of its own.
class PlainSender {
public:
    explicit PlainSender(std::size_t size) : size_(size) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int peer = ::accept(listener_, nullptr, nullptr);
            std::vector<char> bytes(size_, 'x');
            char request = 0;
            while (::read(peer, &request, 1) == 1) {
                for (std::size_t done = 0; done < size_;) {
                    const ssize_t n = ::write(peer, bytes.data() + done, size_ - done);
                    if (n <= 0)
                        ::_exit(1);
                    done += static_cast<std::size_t>(n);
                }
            }
            ::_exit(0);
        }
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        buffer_.resize(size_);
    }
    ~PlainSender() {
        ::close(socket_);
        ::close(listener_);
        ::waitpid(pid_, nullptr, 0);
    }
    void fetch() {
        const char request = 1;
        [[maybe_unused]] const ssize_t sent = ::write(socket_, &request, 1);
        for (std::size_t got = 0; got < size_;) {
            const ssize_t n = ::read(socket_, buffer_.data() + got, size_ - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
    }

private:
    std::size_t size_;
    int listener_ = -1;
    int socket_ = -1;
    pid_t pid_ = -1;
    std::vector<char> buffer_;
};

// The baseline: the answer's bytes, then the lines written to three files by one buffered
// write loop each, one fsync each.
double baselineSeconds(PlainSender& sender, const QByteArray& lines, const QString& folder) {
    QElapsedTimer timer;
    timer.start();
    sender.fetch();
    for (const char* name : {"veri.txt", "veri2.txt", "backup.txt"}) {
        FILE* file = std::fopen(QFile::encodeName(folder + QLatin1String(name)).constData(), "ab");
        for (qsizetype at = 0; at < lines.size();) {
            const qsizetype end = lines.indexOf('\n', at) + 1;
            std::fwrite(lines.constData() + at, 1, static_cast<size_t>(end - at), file);
            at = end;
        }
        std::fflush(file);
        fsync(fileno(file));
        std::fclose(file);
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct SingleFigures {
    SideBySide wall;
    SideBySide cpu; // selvanor's processor time against the baseline's wall clock
    double peakMiB = 0;
    bool identical = true;
    qint64 answerBytes = 0;
    double linesMiB = 0;
};

SingleFigures singleTerminal(int records, int pairs) {
    EmulatorProcess terminal;
    EmulatorOptions options;
    options.arguments = {QStringLiteral("--generate-records"), QString::number(records)};
    if (!terminal.start(EmulatorProcess::defaultState(), options))
        qFatal("%s", qPrintable(terminal.errorText()));
    const ByteVector answer = recordsAnswer(terminal.port());
    const QByteArray lines = expectedLines(answer);
    SingleFigures figures;
    figures.answerBytes = static_cast<qint64>(answer.size());
    figures.linesMiB = static_cast<double>(lines.size()) / (1024.0 * 1024.0);
    PlainSender sender(answer.size());
    for (int pair = 0; pair < pairs; ++pair) {
        QTemporaryDir dir;
        const QString folder = newStore(dir, "veriDosya2=1\r\nveriSil=0\r\ndorvak=\r\n");
        addTerminal(folder, QStringLiteral("A"), terminal.port(), QStringLiteral("127.0.0.1"));
        const ChildRun run =
            runChild({binDir() + QStringLiteral("/selvanor"), QStringLiteral("collect"),
                      QStringLiteral("--folder"), folder, QStringLiteral("--all")});
        QTemporaryDir baseDir;
        const double baseline = baselineSeconds(sender, lines, baseDir.path() + QLatin1Char('/'));
        figures.wall.add(run.seconds, baseline);
        figures.cpu.add(run.cpuSeconds, baseline);
        figures.peakMiB = std::max(figures.peakMiB, static_cast<double>(run.maxRssKiB) / 1024.0);
        const QString backup = QDir(folder + QStringLiteral("yedek_selvanor"))
                                   .entryList({QStringLiteral("??????.txt")})
                                   .value(0);
        for (const QString& path :
             {folder + QStringLiteral("veri.txt"), folder + QStringLiteral("veri2.txt"),
              folder + QStringLiteral("yedek_selvanor/") + backup}) {
            if (run.status != 0 || contents(path) != lines)
                figures.identical = false;
        }
        if (contents(baseDir.filePath(QStringLiteral("veri.txt"))) != lines)
            figures.identical = false;
    }
    return figures;
}

// false when the collection did not write every record.
bool reportSingle(int records, int pairs) {
    const SingleFigures f = singleTerminal(records, pairs);
    out << QStringLiteral("%1 records (%2 MiB of lines per file, answer %3 bytes)\n")
               .arg(records)
               .arg(f.linesMiB, 0, 'f', 1)
               .arg(f.answerBytes);
    out << QStringLiteral("  wall clock, selvanor collect --all against the baseline: %1\n")
               .arg(f.wall.summary());
    out << QStringLiteral("  selvanor's processor time against the baseline's wall clock: %1\n")
               .arg(f.cpu.summary());
    out << QStringLiteral("  peak memory of selvanor: %1 MiB; files equal the baseline's: %2\n")
               .arg(f.peakMiB, 0, 'f', 1)
               .arg(f.identical ? QStringLiteral("yes") : QStringLiteral("NO"));
    out.flush();
    return f.identical;
}

bool isDead(int index, int total, int dead) {
    const int spacing = total / std::max(dead, 1);
    return dead > 0 && index % spacing == 0 && index / spacing < dead;
}

// false when a parallel run's lines differ from the plain run's.
bool manyTerminals(int total, int dead, int recordsEach) {
    std::vector<std::unique_ptr<EmulatorProcess>> terminals;
    for (int i = 0; i < total; ++i) {
        terminals.push_back(std::make_unique<EmulatorProcess>());
        EmulatorOptions options;
        options.arguments = {QStringLiteral("--generate-records"), QString::number(recordsEach)};
        // A dead terminal: the link opens but nothing ever answers.
        if (isDead(i, total, dead))
            options.arguments << QStringLiteral("--silent") << QStringLiteral("*");
        if (!terminals.back()->start(EmulatorProcess::defaultState(), options))
            qFatal("%s", qPrintable(terminals.back()->errorText()));
    }
    // Each run writes into a store of its own, listing the given terminals.
    auto collect = [&](bool withDead, int workers, QByteArray* veri) {
        QTemporaryDir dir;
        const QString folder = newStore(dir, "veriDosya2=1\r\n");
        for (int i = 0; i < total; ++i) {
            if (withDead || !isDead(i, total, dead))
                addTerminal(folder, QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')),
                            terminals[static_cast<size_t>(i)]->port(), QStringLiteral("127.0.0.1"));
        }
        QStringList args{binDir() + QStringLiteral("/selvanor"), QStringLiteral("collect"),
                         QStringLiteral("--folder"), folder, QStringLiteral("--all")};
        if (workers > 0)
            args << QStringLiteral("--parallel") << QString::number(workers);
        const ChildRun run = runChild(args);
        if (veri)
            *veri = contents(folder + QStringLiteral("veri.txt"));
        return run;
    };
    QByteArray plainLines;
    const ChildRun plain = collect(true, 0, &plainLines);
    const ChildRun liveOnly = collect(false, 0, nullptr);
    out << QStringLiteral("%1 terminals (%2 dead, %3 records each): plain run %4 s, exit status "
                          "%5; the %6 live ones alone %7 s; each dead one costs %8 s\n")
               .arg(total)
               .arg(dead)
               .arg(recordsEach)
               .arg(plain.seconds, 0, 'f', 2)
               .arg(plain.status)
               .arg(total - dead)
               .arg(liveOnly.seconds, 0, 'f', 2)
               .arg((plain.seconds - liveOnly.seconds) / std::max(dead, 1), 0, 'f', 2);
    bool same = true;
    for (const int workers : {1, 4, 8, 16}) {
        QByteArray lines;
        const ChildRun run = collect(true, workers, &lines);
        same = same && lines == plainLines;
        out << QStringLiteral("  --parallel %1: %2 s, exit status %3, speed-up %4; lines equal "
                              "the plain run's: %5\n")
                   .arg(workers, 2)
                   .arg(run.seconds, 0, 'f', 2)
                   .arg(run.status)
                   .arg(plain.seconds / run.seconds, 0, 'f', 1)
                   .arg(lines == plainLines ? QStringLiteral("yes") : QStringLiteral("NO"));
        out.flush();
    }
    return same;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Timing {
    double wall = 0;
    double cpu = 0; // this process: the collection's own work, not the emulated terminal's
};

// One collection from all terminals of folder, in this process.
Timing collectHere(const QString& folder, const Options& options) {
    DeviceSession session;
    DiscardSink memo3;
    DiscardSink memo4;
    NullProgress progress;
    QElapsedTimer timer;
    timer.start();
    const double cpu = processCpuSeconds();
    CollectionRun run(folder, options);
    const CollectionResult result = run.run(session, memo3, memo4, progress);
    if (result.failed > 0)
        qFatal("a terminal could not be collected");
    return {static_cast<double>(timer.nsecsElapsed()) / 1e9, processCpuSeconds() - cpu};
}

// Record files and Log.db of a store removed or put back, between runs (not timed).
void resetStore(const QString& folder, const QByteArray& logDb = {});

// Collections of folder a (the measured) and folder b (the baseline) alternated pairs times,
// each store emptied before its run (logDb: Log.db put back into a first).
void alternate(int pairs, const QString& a, const Options& aOptions, const QString& b,
               const Options& bOptions, SideBySide& wall, SideBySide& cpu,
               const QByteArray& logDb = {}) {
    for (int i = 0; i < pairs; ++i) {
        resetStore(a, logDb);
        const Timing measured = collectHere(a, aOptions);
        resetStore(b);
        const Timing baseline = collectHere(b, bOptions);
        wall.add(measured.wall, baseline.wall);
        cpu.add(measured.cpu, baseline.cpu);
    }
}

void resetStore(const QString& folder, const QByteArray& logDb) {
    for (const QString& name : QDir(folder).entryList({QStringLiteral("veri*.txt")}))
        QFile::remove(folder + name);
    QDir(folder + QStringLiteral("yedek_selvanor")).removeRecursively();
    QFile::remove(LogDatabase::path(folder));
    if (!logDb.isEmpty()) {
        QFile file(LogDatabase::path(folder));
        if (!file.open(QIODevice::WriteOnly) || file.write(logDb) != logDb.size())
            qFatal("cannot put Log.db back");
    }
}

void newOnly(int records, int pairs) {
    EmulatorProcess old;
    EmulatorOptions generate;
    generate.arguments = {QStringLiteral("--generate-records"), QString::number(records)};
    // The same terminal in every run below: its serial number is its identity.
    QJsonObject oldState = EmulatorProcess::defaultState();
    oldState.insert(QStringLiteral("serial"), QStringLiteral("SV-BENCH"));
    if (!old.start(oldState, generate))
        qFatal("%s", qPrintable(old.errorText()));
    Options plain;
    Options onlyNew;
    onlyNew.yeniKayit = true;

    // The cost of keeping the delivered records: a first run with and without it.
    QTemporaryDir firstDir;
    const QString first = newStore(firstDir, QByteArray());
    addTerminal(first, QStringLiteral("A"), old.port(), QStringLiteral("127.0.0.1"));
    SideBySide bookWall;
    SideBySide bookCpu;
    alternate(pairs, first, onlyNew, first, plain, bookWall, bookCpu);
    out << QStringLiteral("first run of %1 records, delivered records kept vs. not (goal <= "
                          "1.5): wall clock %2; CPU %3\n")
               .arg(records)
               .arg(bookWall.summary(), bookCpu.summary());

    // The state after a first run: every old record delivered.
    resetStore(first);
    collectHere(first, onlyNew);
    const QByteArray delivered = contents(LogDatabase::path(first));
    out << QStringLiteral("Log.db after the first run: %1 bytes\n").arg(delivered.size());

    // 100 new records on the day after the last old one.
    QJsonObject state = old.state();
    QJsonArray all = state.value(QStringLiteral("records")).toArray();
    const QDateTime last = QDateTime::fromString(all.last().toObject().value("time").toString(),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QJsonArray hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(QJsonObject{
            {QStringLiteral("enroll_number"), QString::number(1 + i)},
            {QStringLiteral("time"), QDateTime(last.date().addDays(1), QTime(8, 0))
                                         .addSecs(i * 30)
                                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
            {QStringLiteral("terminal_number"), 1},
            {QStringLiteral("state_code"), 0}});
    for (const QJsonValue& r : hundred)
        all.append(r);
    state.insert(QStringLiteral("records"), all);
    old.stop();
    EmulatorProcess both;
    if (!both.start(state))
        qFatal("%s", qPrintable(both.errorText()));
    QJsonObject alone = EmulatorProcess::defaultState();
    alone.insert(QStringLiteral("records"), hundred);
    EmulatorProcess fresh;
    if (!fresh.start(alone))
        qFatal("%s", qPrintable(fresh.errorText()));

    QTemporaryDir newDir, fullDir, aloneDir;
    const QString newFolder = newStore(newDir, QByteArray());
    const QString fullFolder = newStore(fullDir, QByteArray());
    const QString aloneFolder = newStore(aloneDir, QByteArray());
    // The same terminal as in the first run (its serial number), so the delivered records apply.
    addTerminal(newFolder, QStringLiteral("A"), both.port(), QStringLiteral("127.0.0.1"));
    addTerminal(fullFolder, QStringLiteral("A"), both.port(), QStringLiteral("127.0.0.1"));
    addTerminal(aloneFolder, QStringLiteral("A"), fresh.port(), QStringLiteral("127.0.0.1"));

    // Bytes: the answer from the position the run asks for, and to the whole range.
    resetStore(newFolder, delivered);
    std::uint64_t from = 0;
    {
        LogDatabase log(newFolder);
        const QHash<QString, DeliveryMark> marks = DeliveredRecords(log).marks();
        if (marks.size() != 1)
            qFatal("the first run left no mark");
        from = marks.begin().value().position - 1;
    }
    const std::size_t newBytes = recordsAnswer(both.port(), from).size();
    const std::size_t fullBytes = recordsAnswer(both.port()).size();
    const std::size_t aloneBytes = recordsAnswer(fresh.port()).size();

    SideBySide toAloneWall, toAloneCpu, toFullWall;
    int appended = -1;
    for (int i = 0; i < pairs; ++i) {
        resetStore(newFolder, delivered);
        const Timing n = collectHere(newFolder, onlyNew);
        appended = static_cast<int>(contents(newFolder + "veri.txt").count('\n'));
        resetStore(aloneFolder);
        const Timing a = collectHere(aloneFolder, plain);
        resetStore(fullFolder);
        const Timing f = collectHere(fullFolder, plain);
        toAloneWall.add(n.wall, a.wall);
        toAloneCpu.add(n.cpu, a.cpu);
        toFullWall.add(n.wall, f.wall);
    }
    out << QStringLiteral("--new-only after a first run (%1 old + 100 new records, read after "
                          "position %2): %3 lines appended; records answer %4 bytes, full download "
                          "%5 bytes (%6 %, goal < 5 %), the 100 alone %7 bytes\n")
               .arg(records)
               .arg(from)
               .arg(appended)
               .arg(newBytes)
               .arg(fullBytes)
               .arg(100.0 * static_cast<double>(newBytes) / static_cast<double>(fullBytes), 0, 'f',
                    2)
               .arg(aloneBytes);
    out << QStringLiteral("--new-only vs. the 100 alone (goal <= 2): wall clock %1; CPU %2\n")
               .arg(toAloneWall.summary(), toAloneCpu.summary());
    out << QStringLiteral("--new-only vs. full download, wall clock: %1\n")
               .arg(toFullWall.summary());
}

// Step 4: a second's pile of records against records spread over days, through the check
// before a clear.
void clearCheck(int records, int pairs) {
    EmulatorOptions refuseClear;
    refuseClear.arguments = {QStringLiteral("--refuse"), QStringLiteral("set_device_data:13")};
    QJsonArray pile;
    for (int i = 0; i < records; ++i)
        pile.append(QJsonObject{{QStringLiteral("enroll_number"), QString::number(1 + i / 4)},
                                {QStringLiteral("time"), QStringLiteral("2024-03-04 08:00:00")},
                                {QStringLiteral("terminal_number"), 1 + i % 2},
                                {QStringLiteral("state_code"), i / 2 % 2}});
    QJsonObject pileState = EmulatorProcess::defaultState();
    pileState.insert(QStringLiteral("records"), pile);
    EmulatorProcess piled;
    EmulatorProcess spread;
    EmulatorOptions generate = refuseClear;
    generate.arguments << QStringLiteral("--generate-records") << QString::number(records);
    if (!piled.start(pileState, refuseClear) ||
        !spread.start(EmulatorProcess::defaultState(), generate))
        qFatal("cannot start the emulated terminals");
    QTemporaryDir pileDir, spreadDir;
    const QString pileFolder = newStore(pileDir, QByteArray());
    const QString spreadFolder = newStore(spreadDir, QByteArray());
    addTerminal(pileFolder, QStringLiteral("A"), piled.port(), QStringLiteral("127.0.0.1"));
    addTerminal(spreadFolder, QStringLiteral("A"), spread.port(), QStringLiteral("127.0.0.1"));
    Options clearing;
    clearing.veriSil = true;
    SideBySide wall, cpu;
    alternate(pairs, pileFolder, clearing, spreadFolder, clearing, wall, cpu);
    out << QStringLiteral("clear check, %1 records in one second against spread (goal <= 3): "
                          "wall clock %2; CPU %3\n")
               .arg(records)
               .arg(wall.summary(), cpu.summary());
    out.flush();
}

// Step 5: a first run of new records (every record delivered, noted and marked) against a
// plain collect, both as the scheduler starts them.
void newOnlyAgainstPlain(int records, int pairs) {
    EmulatorProcess terminal;
    EmulatorOptions options;
    options.arguments = {QStringLiteral("--generate-records"), QString::number(records)};
    if (!terminal.start(EmulatorProcess::defaultState(), options))
        qFatal("%s", qPrintable(terminal.errorText()));
    SideBySide wall;
    double newOnlyMiB = 0;
    double plainMiB = 0;
    bool complete = true;
    for (int pair = 0; pair < pairs; ++pair) {
        ChildRun runs[2];
        for (int k = 0; k < 2; ++k) {
            QTemporaryDir dir;
            const QString folder = newStore(dir, QByteArray());
            addTerminal(folder, QStringLiteral("A"), terminal.port(), QStringLiteral("127.0.0.1"));
            QStringList args{binDir() + QStringLiteral("/selvanor"), QStringLiteral("collect"),
                             QStringLiteral("--folder"), folder, QStringLiteral("--all")};
            if (k == 0)
                args << QStringLiteral("--new-only");
            runs[k] = runChild(args);
            complete = complete && runs[k].status == 0 &&
                       contents(folder + QStringLiteral("veri.txt")).count('\n') == records;
        }
        wall.add(runs[0].seconds, runs[1].seconds);
        newOnlyMiB = std::max(newOnlyMiB, static_cast<double>(runs[0].maxRssKiB) / 1024.0);
        plainMiB = std::max(plainMiB, static_cast<double>(runs[1].maxRssKiB) / 1024.0);
    }
    out << QStringLiteral("first --new-only run against a plain collect, %1 records: wall clock "
                          "%2; peak memory %3 MiB against %4 MiB (%5x, goal <= 2); every record "
                          "once: %6\n")
               .arg(records)
               .arg(wall.summary())
               .arg(newOnlyMiB, 0, 'f', 1)
               .arg(plainMiB, 0, 'f', 1)
               .arg(newOnlyMiB / std::max(plainMiB, 1.0), 0, 'f', 2)
               .arg(complete ? QStringLiteral("yes") : QStringLiteral("NO"));
    out.flush();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--scaling")) {
        const int pairs = args.size() > 1 ? args.at(1).toInt() : 5;
        bool complete = true;
        for (const int records : {10000, 200000, 1000000})
            complete = reportSingle(records, pairs) && complete;
        return complete ? 0 : 1;
    }
    if (args.value(0) == QLatin1String("--exactly-once")) {
        const int pairs = args.size() > 1 ? args.at(1).toInt() : 10;
        clearCheck(160000, pairs);
        for (const int records : {200000, 1000000})
            newOnlyAgainstPlain(records, pairs);
        return 0;
    }
    const int records = args.size() > 0 ? args.at(0).toInt() : 200000;
    const int total = args.size() > 1 ? args.at(1).toInt() : 50;
    const int dead = args.size() > 2 ? args.at(2).toInt() : 10;
    const int pairs = args.size() > 3 ? args.at(3).toInt() : 20;
    bool complete = reportSingle(records, pairs);
    if (total > 0)
        complete = manyTerminals(total, dead, 1000) && complete;
    if (pairs > 0)
        newOnly(records, pairs);
    return complete ? 0 : 1;
}
