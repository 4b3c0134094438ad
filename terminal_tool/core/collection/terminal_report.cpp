/*
 * Fills a TerminalReport over one terminal's turn. start names the terminal and stamps the start
 * from a list row or a session, the caller records clock readings, finish stamps the end with its
 * result, and line renders the summary. The free functions turn a failed link or an exception into
 * the cause the report carries.
 */
#include "terminal_report.h"

#include "device_error.h"
#include "record_files.h"
#include "terminal_session.h"
#include "text_escape.h"

TerminalReport TerminalReport::start(const TerminalRecord& row) {
    TerminalReport report;
    report.log.started = QDateTime::currentDateTime();
    report.log.terminalId = row.id;
    report.log.terminal = row.name;
    // Only a type of exactly "ethernet" shows as address and port; any other goes by its serial
    // port.
    report.address = row.tip == QLatin1String("ethernet") ? row.ip + QLatin1Char(':') + row.netPort
                                                          : serialPortFor(row);
    return report;
}

TerminalReport TerminalReport::start(DeviceSession& session) {
    TerminalReport report;
    report.log.started = QDateTime::currentDateTime();
    report.log.terminalId = session.terminalId();
    report.log.terminal = session.terminalName();
    // A closed session leaves address empty, and line then omits it.
    if (session.isOpen()) {
        const IDevice& device = session.device();
        report.address =
            device.ConnectionKind == connection::Tcp
                ? device.IpAddress + QLatin1Char(':') + QString::number(device.NetworkPort)
                : device.SerialPortName;
    }
    return report;
}

std::optional<qint64> TerminalReport::clockAhead() const {
    if (!clock)
        return std::nullopt;
    // Both as wall-clock times: the terminal knows no time zone.
    const QDateTime here(computerClock.date(), computerClock.time());
    const QDateTime there(clock->date(), clock->time());
    // Positive means the terminal is ahead: computer 10:00:00 and terminal 10:00:35 give +35.
    return here.secsTo(there);
}

void TerminalReport::finish(const QString& result, const QString& cause) {
    log.ended = QDateTime::currentDateTime();
    log.result = result;
    log.cause = cause;
}

QString TerminalReport::line() const {
    QString text = log.terminal + (address.isEmpty() ? QString() : QLatin1Char(' ') + address) +
                   QStringLiteral(": ");
    // Elapsed time with one decimal: 2400 ms shows as "2.4".
    const QString seconds =
        QString::number(static_cast<double>(log.started.msecsTo(log.ended)) / 1000.0, 'f', 1);
    // Any result other than failed, no data included, shows the counts.
    if (log.result == RunLog::failed()) {
        text += QStringLiteral("başarısız, %1 sn: %2").arg(seconds, log.cause);
    } else {
        text += QStringLiteral("%1 kayıt okundu, %2 satır eklendi")
                    .arg(log.recordsRead)
                    .arg(log.linesAppended);
        if (log.recordsCleared > 0)
            text += QStringLiteral(", %1 kayıt silindi").arg(log.recordsCleared);
        text += QStringLiteral(", %1 sn").arg(seconds);
    }
    if (const std::optional<qint64> ahead = clockAhead()) {
        // A negative number carries its own minus, so only zero and positive ones get a "+".
        text += QStringLiteral(", saat farkı %1%2 sn")
                    .arg(*ahead >= 0 ? QStringLiteral("+") : QString())
                    .arg(*ahead);
    } else if (!clockProblem.isEmpty()) {
        // Shown only when there is no reading to compare.
        text += QStringLiteral(", saat bilinmiyor: ") + clockProblem;
    }
    if (clockSet)
        text += QStringLiteral(" (saat ayarlandı)");
    if (!log.note.isEmpty())
        text += QStringLiteral("; ") + log.note;
    if (!logError.isEmpty())
        text += QStringLiteral("; ") + logError;
    // Escaping the whole line covers the name, address, cause and note at once.
    return escapeControlCharacters(text);
}

QString openFailureCause(DeviceSession& session) {
    const IDevice& device = session.device();
    // The cause gets the port name only for a serial link.
    return session.connection().openFailure().cause(
        device.ConnectionKind == connection::Tcp ? QString() : device.SerialPortName);
}

QString failureCause(const std::exception& error) {
    if (const auto* device = dynamic_cast<const DeviceError*>(&error))
        return device->userText();
    // File write errors get a prefix; any other non-device error gives its message as is.
    if (dynamic_cast<const RecordFileError*>(&error))
        return QStringLiteral("Kayıt dosyası yazılamadı: %1").arg(QString::fromUtf8(error.what()));
    return QString::fromUtf8(error.what());
}

QString failureCause(const std::exception_ptr& error) {
    try {
        // Rethrowing lets the handlers pick the overload by type; an exception not derived from
        // std::exception gets a fixed text.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return failureCause(e);
    } catch (...) {
        return QStringLiteral("bilinmeyen hata");
    }
}
