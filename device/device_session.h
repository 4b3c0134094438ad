#pragma once
// The open link to one terminal: device object, connection and tools, rebuilt on every
// opening, and the busy/idle status wrap put around most device work.

#include "sdk.h"

#include <QString>
#include <memory>

class Prompt;
class Transport;

// Opens the link the device object describes: TCP/IP (1), serial (0) or USB (2). Throws
// DeviceError with the reason when it cannot be opened.
std::unique_ptr<Transport> openTransport(const IDevice& device);

// Opens the device's transport and logs in over it: above 0 connected, 0 when the link could
// not be opened (reason, if given, says why) or the log-in failed.
int connectDevice(TDeviceConnection& connection, IDevice& device, QString* reason = nullptr);

// One terminal row as SelvanoR's table Terminal stores it (all columns as text).
struct TerminalRecord {
    QString id;
    QString terminalNo;
    QString name; // column Terminal
    QString tip;  // "com", "ethernet", "usb"
    QString comPort;
    QString comBaud;
    QString ip;
    QString netPort;
    QString password; // column Sifre
};

class DeviceSession {
public:
    DeviceSession();
    ~DeviceSession();

    // Closes any earlier link, builds a new device object and components from the row and
    // connects. Throws DeviceError(DataFormat) when TerminalNo or NetPort is not a whole number.
    bool OpenSession(const TerminalRecord& row);
    // The least pace of answers on the links opened from now on (IDevice::MinAnswerRate and
    // AnswerRateWindowMs); tests shorten the window.
    void setAnswerPace(int minBytesPerSecond, int windowMs);
    void CloseSession();
    bool isOpen() const;

    // Busy status; on refusal shows "Setting device communication status to busy: Fail."
    // (prompt may be null to stay silent) and returns false: the operation must not go on.
    bool BeginDeviceWork(ByteVector& extraProperty, Prompt* prompt);
    // Idle status, whatever the operation's outcome; reports a refusal.
    bool EndDeviceWork(ByteVector& extraProperty, Prompt* prompt);

    IDevice& device() { return *device_; }
    TDeviceConnection& connection() { return *connection_; }
    TDeviceTools& tools() { return tools_; }

    QString terminalName() const { return terminalName_; }
    // The row's ID in the terminal list (what the delivered records are kept under).
    QString terminalId() const { return terminalId_; }
    QString sessionIp() const { return sessionIp_; }
    void clearSessionIp() { sessionIp_.clear(); }

    // Serial port path of a row: n names the n-th serial port, a path stands as it is,
    // USB rows without a path use the first USB serial device.
    static QString serialPortFor(const TerminalRecord& row);

private:
    DevicePtr device_;
    std::unique_ptr<TDeviceConnection> connection_;
    TDeviceTools tools_;
    QString terminalName_;
    QString terminalId_;
    QString sessionIp_;
    int minAnswerRate_ = IDevice{}.MinAnswerRate;
    int answerRateWindowMs_ = IDevice{}.AnswerRateWindowMs;
};
