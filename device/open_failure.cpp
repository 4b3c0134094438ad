/*
 * Builds the user's Turkish message for a failed open by checking in order: a refused log-in, no
 * known error, a serial port, a refused connection, a time-out, then a generic text.
 */
#include "open_failure.h"

#include <cerrno>

QString OpenFailure::cause(const QString& serialPort) const {
    if (loginRefused)
        return QStringLiteral("Terminal şifreyi kabul etmedi (şifre yanlış)");
    if (!error)
        return QStringLiteral("Bağlantı Kurulamadı");
    const int number = error->errorNumber();
    // The Turkish reason where there is one; the error's own text otherwise.
    const QString reason = error->reason().isEmpty() ? error->text() : error->reason();
    // A named port takes every remaining error, so the refused-connection and time-out texts reach
    // network links only; EACCES or EPERM add the group hint.
    if (!serialPort.isEmpty()) {
        QString text = QStringLiteral("Seri port açılamadı: %1 (%2)").arg(serialPort, reason);
        if (number == EACCES || number == EPERM)
            text += QStringLiteral("; kullanıcı dialout grubunda olmalı (sudo usermod -aG dialout "
                                   "KULLANICI, sonra yeniden oturum açın)");
        return text;
    }
    if (number == ECONNREFUSED)
        return QStringLiteral("Terminal bağlantıyı reddetti (%1)").arg(reason);
    if (error->kind() == DeviceError::Kind::Timeout)
        return error->userText();
    return QStringLiteral("Bağlantı Kurulamadı (%1)").arg(reason);
}
