/*
 * Loads, edits and deletes rows of the terminaller table through the data module's tblterminaller
 * model, and turns a row into TerminalValues for linking to a terminal. Each database step runs
 * inside dm.read or dm.write, and a failure reaches the user through the prompt as dm.failureText.
 * Toggling and deleting save to the database at once, while a new row's defaults wait until
 * PostTerminalRows submits. terminalValueProblems reports unusable numeric fields, and
 * ConfigureDevice turns the same fields into settings on an SDK device.
 */
#include "terminal_definitions.h"

#include "prompt.h"
#include "sdk.h"
#include "text_escape.h"
#include "tfrmdmmysql.h"
#include "whole_number.h"

#include <QSqlRecord>

// Every text field is trimmed, and secim counts as chosen for any nonzero value, so 2 is chosen
// just like 1.
TerminalValues terminalValuesFromRecord(const QSqlRecord& record) {
    auto text = [&](const char* name) {
        return record.value(QLatin1String(name)).toString().trimmed();
    };
    TerminalValues t;
    t.kod = text("kod");
    t.ad = text("ad");
    t.source = text("Source");
    t.port = text("Baudrate_Remote_Port");
    t.deviceNum = text("Device_Num");
    t.commPassword = text("CommPassword");
    t.cihaztipi = text("cihaztipi");
    t.secim = record.value(QStringLiteral("secim")).toInt() != 0;
    return t;
}

bool OpenTerminalTable(TfrmDMMYSQL& dm, Prompt& prompt) {
    QSqlTableModel& table = dm.tblterminaller;
    // The model is cleared first, so the select starts from a fresh setup of the terminaller
    // table.
    const QSqlError error = dm.read([&table] {
        table.clear();
        table.setTable(QStringLiteral("terminaller"));
        table.select();
        return table.lastError();
    });
    if (error.isValid()) {
        prompt.error(dm.failureText(QStringLiteral("Terminal tablosu okunamadı."), error));
        return false;
    }
    return true;
}

bool tblterminallerNewRecord(TfrmDMMYSQL& dm, int row, Prompt& prompt) {
    QString kod;
    try {
        // If NextCode throws, its message goes to the prompt and no row is inserted.
        kod = PadLeftZeros(dm.NextCode(QStringLiteral("terminaller"), QStringLiteral("kod")), 2);
    } catch (const std::exception& e) {
        prompt.error(QString::fromStdString(e.what()));
        return false;
    }
    QSqlTableModel& table = dm.tblterminaller;
    if (!table.insertRow(row)) {
        prompt.error(
            dm.failureText(QStringLiteral("Yeni terminal satırı eklenemedi."), table.lastError()));
        return false;
    }
    // These defaults live only in the model until PostTerminalRows submits them.
    const std::pair<const char*, QVariant> defaults[] = {
        {"kod", kod},
        {"modultipi", QStringLiteral("gc-2")},
        {"cihaztipi", QStringLiteral("Brennsoft")},
        {"aktarimtipi", QStringLiteral("genel")},
        {"CommPassword", 0},
        {"Baudrate_Remote_Port", QStringLiteral("4370")},
        {"Device_Num", QStringLiteral("1")},
        {"secim", true},
    };
    for (const auto& [field, value] : defaults)
        table.setData(table.index(row, table.fieldIndex(QLatin1String(field))), value);
    return true;
}

bool PostTerminalRows(TfrmDMMYSQL& dm, Prompt& prompt) {
    QSqlTableModel& table = dm.tblterminaller;
    // When there are no pending edits, nothing is sent to the database and the call counts as
    // success.
    if (!table.isDirty())
        return true;
    const QSqlError error = dm.write([&table] {
        table.submitAll();
        return table.lastError();
    });
    if (!error.isValid())
        return true;
    prompt.error(dm.failureText(QStringLiteral("Terminal kaydı yazılamadı."), error));
    return false;
}

bool ToggleTerminalChoice(TfrmDMMYSQL& dm, int row, Prompt& prompt) {
    QSqlTableModel& table = dm.tblterminaller;
    const QModelIndex cell = table.index(row, table.fieldIndex(QStringLiteral("secim")));
    if (!cell.isValid())
        return false;
    // The flip turns 0 into true and any other value into false, and is then saved at once.
    table.setData(cell, table.data(cell).toInt() == 0);
    return PostTerminalRows(dm, prompt);
}

bool DeleteTerminalRow(TfrmDMMYSQL& dm, int row, Prompt& prompt) {
    QSqlTableModel& table = dm.tblterminaller;
    // An empty table or an out-of-range row returns false without asking the user.
    if (table.rowCount() == 0 || row < 0 || row >= table.rowCount())
        return false;
    const QString ad = table.record(row).value(QStringLiteral("ad")).toString();
    if (!prompt.confirm(QLatin1Char('"') + ad +
                        QStringLiteral("\" adlı Terminal Kaydını Silmek İstiyor musunuz...?")))
        return false;
    const QSqlError error = dm.write([&table, row] {
        // Whichever step fails first, the model's last error is what the user sees.
        if (!table.removeRow(row) || !table.submitAll())
            return table.lastError();
        return QSqlError();
    });
    if (error.isValid()) {
        prompt.error(dm.failureText(QStringLiteral("Terminal kaydı silinemedi."), error));
        // After a failed delete, revertAll drops the model's pending changes so the row shows
        // again.
        table.revertAll();
        return false;
    }
    return true;
}

QString terminalLabel(const TerminalValues& terminal) {
    return QLatin1Char(' ') + terminal.ad + QStringLiteral(" (") + terminal.source +
           QStringLiteral(") ");
}

// Each problem starts with the terminal's name and source, with control characters escaped. Cihaz
// No is always checked, Port only for a known family, and the password only for the control
// family.
QStringList terminalValueProblems(const TerminalValues& terminal) {
    const QString name = QStringLiteral("Terminal ") + escapeControlCharacters(terminal.ad) +
                         QStringLiteral(" (") + escapeControlCharacters(terminal.source) +
                         QStringLiteral("): ");
    QStringList problems;
    const auto check = [&](const QString& title, const QString& value, bool shown) {
        if (const QString problem = numberProblem(title, value, shown); !problem.isEmpty())
            problems << name + problem + QLatin1Char('.');
    };
    const DeviceFamily family = familyOf(terminal.cihaztipi);
    check(QStringLiteral("Cihaz No"), terminal.deviceNum, true);
    if (family != DeviceFamily::None)
        check(QStringLiteral("Port"), terminal.port, true);
    if (family == DeviceFamily::Control) // the password is a secret: named, not shown
        check(QStringLiteral("Şifre"), terminal.commPassword, false);
    return problems;
}

// Port and device number pass through wholeNumber here; terminalValueProblems is where unusable
// values get reported.
void ConfigureDevice(IDevice& device, const TerminalValues& terminal) {
    device.DeviceNumber = wholeNumber(terminal.deviceNum);
    device.Password = terminal.commPassword;
    device.ConnectOption = 5;
    device.Model = QStringLiteral("SVR100");
    device.ConnectionKind = connection::Tcp;
    device.IpAddress = terminal.source;
    device.NetworkPort = wholeNumber(terminal.port);
}
