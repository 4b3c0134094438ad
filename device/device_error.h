#pragma once
// How a terminal call fails, in both terminal families. A false result is the terminal's normal
// refusal, not an error (the control family also gives the terminal's code through
// ReadLastError). A fault of the link (it could not be opened, broke, timed out or carried an
// answer that is not one) is a DeviceError of one of the kinds below: the SDK client throws it
// from the call, as its callers expect; the control client, whose callers read codes, answers
// false with a link code instead. Both tell why an opening gave no link through openFailure()
// (open_failure.h).

#include <QString>
#include <cstring>
#include <stdexcept>

class DeviceError : public std::runtime_error {
public:
    // TooSlow: an answer that keeps arriving, but more slowly than any real link would bring it.
    // BadDefinition: the terminal's definition (a row of the list) cannot make a device.
    enum class Kind {
        Io,
        Timeout,
        Protocol,
        DataFormat,
        Refused,
        Cancelled,
        TooSlow,
        BadDefinition
    };

    // errorNumber: the system's errno when a system call failed (a refused connection, a
    // serial port without permission), so the cause can be told to the administrator.
    DeviceError(Kind kind, const QString& text, int errorNumber = 0)
        : std::runtime_error(text.toStdString()), kind_(kind), errorNumber_(errorNumber) {}
    // reason: why, as a Turkish phrase, where no system call failed.
    DeviceError(Kind kind, const QString& text, const QString& reason)
        : std::runtime_error(text.toStdString()), kind_(kind), reason_(reason) {}

    Kind kind() const { return kind_; }
    // The English text, for logs and the wire log.
    QString text() const { return QString::fromStdString(what()); }
    int errorNumber() const { return errorNumber_; }
    // Why, if known: the given reason, or the system's own words for errorNumber.
    QString reason() const {
        if (!reason_.isEmpty() || errorNumber_ == 0)
            return reason_;
        return QString::fromLocal8Bit(std::strerror(errorNumber_));
    }
    // The sentence a user sees, in Turkish, for each kind of failure, with the reason if known.
    QString userText() const {
        const QString why = reason();
        return why.isEmpty() ? kindText() : kindText() + QStringLiteral(" (") + why + ')';
    }

private:
    QString kindText() const {
        switch (kind_) {
        case Kind::Io:
            return QStringLiteral("Terminal bağlantısı koptu veya kurulamadı.");
        case Kind::Timeout:
            return QStringLiteral("Terminal zamanında cevap vermedi.");
        case Kind::Protocol:
            return QStringLiteral("Terminalden bozuk bir cevap geldi.");
        case Kind::DataFormat:
            return QStringLiteral("Terminalden gelen veri geçersiz.");
        case Kind::Refused:
            return QStringLiteral("Terminal isteği reddetti.");
        case Kind::Cancelled:
            return QStringLiteral("İşlem durduruldu.");
        case Kind::TooSlow:
            return QStringLiteral("Terminal verileri çok yavaş gönderiyor; aktarım bırakıldı.");
        case Kind::BadDefinition:
            return QStringLiteral("Terminal tanımı geçersiz.");
        }
        return QString();
    }

    Kind kind_;
    int errorNumber_ = 0;
    QString reason_;
};
