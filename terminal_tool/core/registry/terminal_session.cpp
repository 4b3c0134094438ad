#include "terminal_session.h"

#include "prompt.h"
#include "text_escape.h"

#include <QDir>

namespace {

// A column that must hold a whole number; a conversion error ends the opening otherwise.
int wholeNumber(const QString& column, const QString& value) {
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    if (!ok)
        throw DeviceError(
            DeviceError::Kind::BadDefinition,
            QStringLiteral("'%1' is not a valid whole number (%2)").arg(value, column),
            QStringLiteral("%1: '%2' tam sayı değil").arg(column, value));
    return n;
}

// The Ip column ends every record line whatever the connection type; text that would split or
// extend the line is refused before a session is made from the row.
QString lineIp(const QString& ip) {
    if (!isOneField(ip))
        throw DeviceError(DeviceError::Kind::BadDefinition,
                          QStringLiteral("'%1' cannot end a record line (Ip): blanks or control "
                                         "characters")
                              .arg(escapeControlCharacters(ip)),
                          QStringLiteral("Ip: '%1' boşluk veya kontrol karakteri içeriyor")
                              .arg(escapeControlCharacters(ip)));
    return ip;
}

} // namespace

IDevice deviceForRow(const TerminalRecord& row) {
    lineIp(row.ip);
    IDevice d;
    d.DeviceNumber = wholeNumber(QStringLiteral("TerminalNo"), row.terminalNo);
    d.Password = row.password;
    d.ConnectOption = 5;
    d.Model = QStringLiteral("SVR100");
    if (row.tip == QLatin1String("usb")) {
        d.ConnectionKind = connection::Usb;
        d.SerialPortName = serialPortFor(row);
    } else if (row.tip == QLatin1String("com")) {
        // Serial terminals always talk at 9600 baud, whatever ComBaud holds.
        d.ConnectionKind = connection::Serial;
        d.BaudRate = 9600;
        d.SerialPortName = serialPortFor(row);
    } else if (row.tip == QLatin1String("ethernet")) {
        d.ConnectionKind = connection::Tcp;
        d.IpAddress = row.ip;
        d.NetworkPort = wholeNumber(QStringLiteral("NetPort"), row.netPort);
    }
    return d;
}

QString serialPortFor(const TerminalRecord& row) {
    QString port = row.comPort.trimmed();
    // A path names the device itself (/dev/ttyUSB0, /dev/pts/5).
    if (port.contains(QLatin1Char('/')))
        return port;
    // n (or COMn, as rows written on Windows hold it) is the computer's n-th serial port.
    if (port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        port = port.mid(3);
    bool isNumber = false;
    const int n = port.toInt(&isNumber);
    if (isNumber && n >= 1)
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    if (row.tip == QLatin1String("usb")) {
        // The terminal's USB link shows up as a USB serial device; take the first one.
        const QDir dev(QStringLiteral("/dev"));
        for (const QString& pattern : {QStringLiteral("ttyACM*"), QStringLiteral("ttyUSB*")}) {
            const QStringList found = dev.entryList({pattern}, QDir::System, QDir::Name);
            if (!found.isEmpty())
                return dev.filePath(found.first());
        }
        return QString();
    }
    return QStringLiteral("/dev/ttyS0");
}

bool OpenSession(DeviceSession& session, const TerminalRecord& row) {
    session.CloseSession();
    const IDevice device = deviceForRow(row);
    return session.open(device, {row.name, row.id, row.ip});
}

bool BeginDeviceWork(DeviceSession& session, DeviceWork& work, Prompt* prompt) {
    const bool ok = attendanceTerminal(session)->markBusy(work);
    if (!ok && prompt)
        prompt->message(QStringLiteral("Setting device communication status to busy: Fail."));
    return ok;
}

bool EndDeviceWork(DeviceSession& session, DeviceWork& work, Prompt* prompt) {
    const bool ok = attendanceTerminal(session)->markIdle(work);
    if (!ok && prompt)
        prompt->message(QStringLiteral("Setting device communication status to idle: Fail"));
    return ok;
}

bool namesOneUser(const QString& enrollNumber) {
    bool numeric = false;
    const qulonglong value = enrollNumber.toULongLong(&numeric);
    return !enrollNumber.isEmpty() && !(numeric && value == 0);
}
