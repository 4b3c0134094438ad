#pragma once
// The open link to one terminal: device object, connection and tools, rebuilt on every
// opening, and the busy/idle status put around most device work. What a terminal is called
// and how it is reached come from the caller.

#include "sdk.h"

#include <QString>
#include <memory>

// Who a session talks to, as the caller names the terminal; kept with the session for the
// caller's lines and files.
struct SessionLabel {
    QString name;
    QString id; // what the caller keeps the terminal's records under
    QString ip;
};

class DeviceSession {
public:
    DeviceSession();
    ~DeviceSession();

    // Closes any earlier link, builds new device, connection and tools objects from device and
    // connects (TDeviceConnection::OpenConnection); true when connected.
    bool open(const IDevice& device, const SessionLabel& label);
    // The least pace of answers on the links opened from now on (IDevice::MinAnswerRate and
    // AnswerRateWindowMs); tests shorten the window.
    void setAnswerPace(int minBytesPerSecond, int windowMs);
    void CloseSession();
    bool isOpen() const;

    // Sets the terminal's communication status (CommStatusBusy or CommStatusIdle) with the
    // operation's extraProperty; false when the terminal refused. The caller decides what to
    // tell the user.
    bool setCommStatus(int status, ByteVector& extraProperty);

    IDevice& device() { return *device_; }
    TDeviceConnection& connection() { return *connection_; }
    TDeviceTools& tools() { return tools_; }

    QString terminalName() const { return label_.name; }
    QString terminalId() const { return label_.id; }
    QString sessionIp() const { return label_.ip; }
    void clearSessionIp() { label_.ip.clear(); }

private:
    DevicePtr device_;
    std::unique_ptr<TDeviceConnection> connection_;
    TDeviceTools tools_;
    SessionLabel label_;
    int minAnswerRate_ = IDevice{}.MinAnswerRate;
    int answerRateWindowMs_ = IDevice{}.AnswerRateWindowMs;
};
