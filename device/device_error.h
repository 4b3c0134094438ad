#pragma once
// The one short list of ways a terminal call can fail with an error status
// (a false result is the terminal's normal refusal and is not an error).

#include <QString>
#include <stdexcept>

class DeviceError : public std::runtime_error {
public:
    enum class Kind { Io, Timeout, Protocol, DataFormat, Refused, Cancelled };

    // errorNumber: the system's errno when a system call failed (a refused connection, a
    // serial port without permission), so the cause can be told to the administrator.
    DeviceError(Kind kind, const QString& text, int errorNumber = 0)
        : std::runtime_error(text.toStdString()), kind_(kind), errorNumber_(errorNumber) {}

    Kind kind() const { return kind_; }
    QString text() const { return QString::fromStdString(what()); }
    int errorNumber() const { return errorNumber_; }

private:
    Kind kind_;
    int errorNumber_ = 0;
};
