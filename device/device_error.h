#pragma once
// The one short list of ways a terminal call can fail with an error status
// (a false result is the terminal's normal refusal and is not an error).

#include <QString>
#include <stdexcept>

class DeviceError : public std::runtime_error {
public:
    enum class Kind { Io, Timeout, Protocol, DataFormat, Refused, Cancelled };

    DeviceError(Kind kind, const QString& text)
        : std::runtime_error(text.toStdString()), kind_(kind) {}
    // reason: why, in the system's own words (strerror) or as a Turkish phrase; the user sees it
    // after the sentence of the kind.
    DeviceError(Kind kind, const QString& text, const QString& reason)
        : std::runtime_error(text.toStdString()), kind_(kind), reason_(reason) {}

    Kind kind() const { return kind_; }
    // The English text, for logs and the wire log.
    QString text() const { return QString::fromStdString(what()); }
    QString reason() const { return reason_; }
    // The sentence a user sees, in Turkish, for each kind of failure, with the reason if known.
    QString userText() const {
        const QString sentence = kindText();
        return reason_.isEmpty() ? sentence : sentence + QStringLiteral(" (") + reason_ + ')';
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
        }
        return QString();
    }

    Kind kind_;
    QString reason_;
};
