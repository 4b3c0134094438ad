#pragma once
// Byte streams to a terminal. The protocol code receives an open transport and never opens
// a socket or port itself. Implementations use plain file descriptors with poll() deadlines,
// so a transport opened on one thread can be used from another and no call waits forever.

#include "byte_vector.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

class Transport {
public:
    virtual ~Transport() = default;
    // Writes every byte within timeoutMs or throws DeviceError (Io, Timeout).
    virtual void write(const std::uint8_t* data, std::size_t size, int timeoutMs) = 0;
    // Waits up to timeoutMs (a negative time: without limit) for at least one byte and returns
    // how many were read (1..max). Throws DeviceError(Timeout) when nothing arrives,
    // DeviceError(Io) when the link is gone.
    virtual std::size_t read(std::uint8_t* data, std::size_t max, int timeoutMs) = 0;
    virtual void close() = 0;
    // Writes as write() does, but gives up waiting for room once bytes wait to be read: a
    // terminal that answers requests in turn stops reading while its answers are not taken, so
    // a client sending many requests must read in between. Returns how many bytes were written
    // (all of them, or fewer when bytes wait to be read). Links that never make a writer wait
    // write everything.
    virtual std::size_t writeUntilReadable(const std::uint8_t* data, std::size_t size,
                                           int timeoutMs) {
        write(data, size, timeoutMs);
        return size;
    }
};

// A transport over an open descriptor (socket, serial device, pseudo-terminal); owns it.
class FdTransport : public Transport {
public:
    FdTransport(int fd, bool isSocket);
    ~FdTransport() override;
    FdTransport(const FdTransport&) = delete;
    FdTransport& operator=(const FdTransport&) = delete;

    void write(const std::uint8_t* data, std::size_t size, int timeoutMs) override;
    std::size_t read(std::uint8_t* data, std::size_t max, int timeoutMs) override;
    void close() override;
    std::size_t writeUntilReadable(const std::uint8_t* data, std::size_t size,
                                   int timeoutMs) override;
    // A descriptor (not owned) that, once readable, ends every wait of this transport at once
    // with DeviceError(Cancelled): a server stopping while its peer neither reads nor writes.
    void setInterrupt(int fd) { interruptFd_ = fd; }

private:
    // Writes until done or, with untilReadable, until the link takes no more while bytes wait
    // to be read; how many bytes were written.
    std::size_t writeBytes(const std::uint8_t* data, std::size_t size, int timeoutMs,
                           bool untilReadable);

    int fd_;
    bool isSocket_;
    int interruptFd_ = -1;
    // After a request, or once a read left nothing behind, the next bytes are not there yet:
    // wait for them first rather than try a read that can only say "not yet".
    bool drained_ = true;
};

// Connects to host:port within timeoutMs; throws DeviceError (Io, Timeout) on failure.
std::unique_ptr<Transport> openTcpTransport(const QString& host, int port, int timeoutMs);

// Opens a serial or USB character device raw at the given baud rate (8 data bits, no parity,
// one stop bit, no flow control); pseudo-terminals are accepted as they are. Throws
// DeviceError(Io) with the system's reason when the device cannot be opened or the baud rate is
// not one the line can run at (see supportedBaudRate).
std::unique_ptr<Transport> openSerialTransport(const QString& path, int baudRate);

// Puts an open terminal descriptor into raw mode at baudRate; false if it is not a terminal or
// the rate is not supported.
bool makeRawTerminal(int fd, int baudRate);

// The serial line speeds the transport offers: 1200, 2400, 4800, 9600, 19200, 38400, 57600 and
// 115200 baud.
bool supportedBaudRate(int baudRate);

// Two connected in-memory ends: what one writes, the other reads. Closing one end makes the
// other's reads fail once the bytes already sent are read. Either end may be used from another
// thread than the other's.
struct TransportPair {
    std::unique_ptr<Transport> first;
    std::unique_ptr<Transport> second;
};
TransportPair makeMemoryTransportPair();
