// Reading attendance records from the emulator over loopback, alternated RUNS times (default
// 40) with fetching the same number of bytes from another process over a plain loopback socket;
// min and median of the ratio of neighbouring pairs; bytes on the wire per record; decoding
// time; peak memory of the client and of the emulator.
//
// Usage: bench_device_protocol [RECORDS] [RUNS]

#include "device_session.h"
#include "emulator_process.h"
#include "frame.h"
#include "sdk.h"
#include "side_by_side.h"
#include "wire_codec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <ctime>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Counts processor time for the calling thread only. The emulator and any other threads are left
// out, so the figure is the client's own work for one read.
double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Reads the VmHWM line, the peak resident size, from a /proc status file. For example, "VmHWM:
// 12345 kB" becomes "12345 kB" after mid(6) and trimmed, and the first field gives 12345. Returns
// -1 if the file cannot be opened or has no such line.
long peakKiB(const QString& statusFile) {
    QFile f(statusFile);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The baseline: another process (as the emulator is one) sends `size` bytes for every one-byte
// request; the client times request to last byte.
class PlainSocket {
public:
    // Binds loopback port 0, so the kernel picks a free port, which getsockname reads back. It
    // then forks a server that accepts one connection. The parent closes its copy of the listener
    // and connects to that port.
    explicit PlainSocket(std::size_t size) : size_(size), buffer_(64 * 1024) {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener, 1);
        socklen_t len = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        server_ = ::fork();
        if (server_ == 0) {
            const int c = ::accept(listener, nullptr, nullptr);
            std::vector<char> bytes(size, 'x');
            char request = 0;
            // The server writes size bytes per request byte. It exits 0 once the client closes the
            // socket, and the destructor's waitpid then reaps it.
            while (::read(c, &request, 1) == 1) {
                std::size_t done = 0;
                while (done < size) {
                    const ssize_t n = ::write(c, bytes.data() + done, size - done);
                    if (n <= 0)
                        ::_exit(1);
                    done += static_cast<std::size_t>(n);
                }
            }
            ::_exit(0);
        }
        ::close(listener);
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    ~PlainSocket() {
        ::close(socket_);
        ::waitpid(server_, nullptr, 0);
    }
    // Times from sending one request byte until size_ bytes have arrived. Reads go through the
    // reused 64 KiB buffer_, whose contents are thrown away. Returns -1 on a failed write or read.
    double fetchMs() {
        QElapsedTimer t;
        t.start();
        const char request = 1;
        if (::write(socket_, &request, 1) != 1)
            return -1;
        std::size_t got = 0;
        while (got < size_) {
            const ssize_t n = ::read(socket_, buffer_.data(), buffer_.size());
            if (n <= 0)
                return -1;
            got += static_cast<std::size_t>(n);
        }
        return static_cast<double>(t.nsecsElapsed()) / 1e6;
    }

private:
    std::size_t size_;
    std::vector<char> buffer_;
    pid_t server_ = -1;
    int socket_ = -1;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 40;

    EmulatorProcess emulator;
    EmulatorOptions options;
    options.arguments = QStringList{"--generate-records", QString::number(records)};
    if (!emulator.start(EmulatorProcess::defaultState(), options)) {
        std::fprintf(stderr, "%s\n", qPrintable(emulator.errorText()));
        return 1;
    }
    IDevice d;
    d.DeviceNumber = 1;
    d.Password = QStringLiteral("0");
    d.ConnectionKind = connection::Tcp;
    d.IpAddress = QStringLiteral("127.0.0.1");
    d.NetworkPort = emulator.port();
    TDeviceConnection c;
    if (!c.OpenConnection(d)) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }

    // The first read: the terminal encodes its log once and keeps the answer.
    ByteVector answer;
    // The first read is timed on its own because the terminal encodes its log then. The later
    // reads measure only the transfer of the kept answer.
    double firstMs = 0;
    {
        ByteVector prop = NewByteVector(2);
        // The same six input bytes are sent on every read, so each run asks for the same thing.
        // After the call, answer holds the records.
        answer = {10, 1, 1, 99, 12, 31};
        QElapsedTimer t;
        t.start();
        if (!c.GetDeviceData(device_data::Records, prop, d, answer)) {
            std::fprintf(stderr, "record read refused\n");
            return 1;
        }
        firstMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    }

    // Bytes on the wire for one read: the request frame and the answer in 32 KiB pieces,
    // each with its frame and 4-byte size prefix.
    const std::size_t payload = answer.size();
    const std::size_t piece = 32 * 1024;
    // Worked example, payload 100,000 bytes: 3 × 32,768 = 98,304 is too little, so there are 4
    // frames and answerWire = 100,000 + 4·framing + 16. A payload of at most 32,768 bytes is one
    // frame with no size prefix.
    const std::size_t frames = payload <= piece ? 1 : (payload + piece - 1) / piece;
    const std::size_t framing = frame::HeaderSize + frame::TrailerSize;
    const std::size_t answerWire = payload + frames * framing + (frames > 1 ? frames * 4 : 0);
    // The request is encoded with fresh 2- and 6-byte vectors, the same sizes the reads below
    // send.
    const std::size_t requestWire =
        framing +
        wire::encodeDeviceRequest(device_data::Records, NewByteVector(2), NewByteVector(6)).size();
    const std::size_t wireBytes = answerWire + requestWire;

    // The baseline sends exactly answerWire bytes, the same amount the emulator's answer puts on
    // the wire.
    PlainSocket plain(answerWire);
    SideBySide reads;
    std::vector<double> cpuMs;
    for (int r = 0; r < runs; ++r) {
        ByteVector prop = NewByteVector(2);
        ByteVector data = {10, 1, 1, 99, 12, 31};
        QElapsedTimer t;
        const double cpu = threadCpuMs();
        t.start();
        // Every read must return bytes identical to the first read's answer, or the benchmark
        // stops.
        if (!c.GetDeviceData(device_data::Records, prop, d, data) || data != answer) {
            std::fprintf(stderr, "record read refused or changed\n");
            return 1;
        }
        const double ours = static_cast<double>(t.nsecsElapsed()) / 1e6;
        cpuMs.push_back(threadCpuMs() - cpu);
        reads.add(ours, plain.fetchMs());
    }
    std::vector<double> decodeMs;
    std::size_t decoded = 0;
    // Five walks over the answer time decoding alone. decoded is reset each time, so the check
    // below uses the last walk's count.
    for (int r = 0; r < 5; ++r) {
        QElapsedTimer t;
        t.start();
        wire::RecordReader reader(answer);
        wire::RecordView view;
        decoded = 0;
        while (reader.next(view))
            ++decoded;
        decodeMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    // The walked count must equal the RECORDS argument the emulator generated.
    if (decoded != static_cast<std::size_t>(records)) {
        std::fprintf(stderr, "read %zu of %d records\n", decoded, records);
        return 1;
    }

    // On Linux, ru_maxrss is this client's peak resident size in KiB.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // The emulator's peak is read from its /proc status while it is still running.
    const long emulatorPeak = peakKiB(QStringLiteral("/proc/%1/status").arg(emulator.processId()));

    std::printf("records                         %d\n", records);
    std::printf("answer payload bytes            %zu in %zu frames\n", payload, frames);
    std::printf("wire bytes per record           %.2f (framing and request included)\n",
                static_cast<double>(wireBytes) / records);
    std::printf("GetDeviceData(13) first read    %.2f ms (the terminal encodes its log)\n",
                firstMs);
    std::printf("GetDeviceData(13) against plain loopback, same bytes: %s\n",
                qPrintable(reads.summary(1)));
    std::printf("  client CPU of a read, median  %.2f ms\n", SideBySide::median(cpuMs));
    std::printf("records walked in place, median %.2f ms\n", SideBySide::median(decodeMs));
    // At 9600 baud with 10 bits per byte, 960 bytes move per second. This is the same wire traffic
    // sent over a serial line.
    std::printf("at 9600 baud (960 bytes/s)      %.0f s\n", static_cast<double>(wireBytes) / 960);
    std::printf("client peak memory              %ld KiB\n", usage.ru_maxrss);
    std::printf("emulator peak memory            %ld KiB\n", emulatorPeak);
    return 0;
}
