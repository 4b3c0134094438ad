// selvanor import: moving from the old Windows tool, whose terminal list is an Access file.

#include "import_commands.h"

#include "commands.h"
#include "console_prompt.h"
#include "csv_export.h"
#include "ini_file.h"
#include "options.h"
#include "prompt.h"
#include "terminal_registry.h"
#include "text_escape.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// Every failure in this file is thrown as std::runtime_error carrying the message. The callers
// catch std::exception and report it together with the part that failed.
[[noreturn]] void fail(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

// Whole numbers compare by value ("01" is 1), everything else as trimmed text.
bool sameValue(const QString& a, const QString& b) {
    // Both sides are trimmed before parsing, so "01" and " 1" both read as 1 and compare equal. An
    // empty or non-numeric side fails to parse, so "abc " and "abc" fall back to text comparison
    // and also compare equal.
    bool aNumber = false;
    bool bNumber = false;
    const qlonglong x = a.trimmed().toLongLong(&aNumber);
    const qlonglong y = b.trimmed().toLongLong(&bNumber);
    if (aNumber && bNumber)
        return x == y;
    return a.trimmed() == b.trimmed();
}

// All eight fields have to match for a row to count as already present. A row that differs from a
// stored terminal only in its password is therefore inserted as a new terminal.
bool sameTerminal(const TerminalRecord& a, const TerminalRecord& b) {
    return sameValue(a.terminalNo, b.terminalNo) && sameValue(a.name, b.name) &&
           sameValue(a.tip, b.tip) && sameValue(a.comPort, b.comPort) &&
           sameValue(a.comBaud, b.comBaud) && sameValue(a.ip, b.ip) &&
           sameValue(a.netPort, b.netPort) && sameValue(a.password, b.password);
}

QString describe(const TerminalRecord& t) {
    return QStringLiteral("%1 (%2 %3:%4, no %5)")
        .arg(t.name.trimmed(), t.tip, t.ip, t.netPort, t.terminalNo);
}

// The settings the old program kept in Settings.ini.
struct SettingsKey {
    const char* section;
    const char* key;
};
// Only these keys are taken over from the old Settings.ini. Keys the old file has beyond them are
// ignored.
const SettingsKey kOldSettings[] = {
    {"Options", "veriDosya2"}, {"Options", "veriSil"}, {"Options", "dorvak"}, {"Login", "Server"},
    {"Login", "Database"},     {"MySql", "User"},      {"MySql", "Password"}, {"MySql", "Port"},
};

// Exit status 2 marks wrong arguments, as in the other commands.
int usage() {
    std::fputs("usage: selvanor import [--folder DIR] OLD_FOLDER\n", stderr);
    return 2;
}

} // namespace

// Empty output is rejected here, so row 0 can safely be read as the column names. The following
// rows become the data, each cut or padded to the sheet's column count.
AccessTable parseAccessExport(const QByteArray& csv) {
    if (csv.trimmed().isEmpty())
        fail(QStringLiteral("mdb-export boş çıktı verdi (tablo başlığı yok)."));
    const Sheet sheet = parseCsvExport(csv);
    AccessTable table;
    for (int c = 0; c < sheet.columns(); ++c)
        table.columns << sheet.cell(0, c).value;
    for (int r = 1; r < sheet.rows(); ++r) {
        QStringList row;
        for (int c = 0; c < sheet.columns(); ++c)
            row << sheet.cell(r, c).value;
        table.rows << row;
    }
    return table;
}

AccessTable readAccessTable(const QString& mdbPath, const QString& table,
                            const QString& mdbExport) {
    if (!QFileInfo(mdbPath).isFile())
        fail(QStringLiteral("%1 bulunamadı.").arg(mdbPath));
    QProcess process;
    // Jet 3 files hold single-byte text; the old program's was Windows Turkish.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Setting MDB_JET3_CHARSET tells mdbtools which code page to decode the single-byte text with.
    env.insert(QStringLiteral("MDB_JET3_CHARSET"), QStringLiteral("CP1254"));
    process.setProcessEnvironment(env);
    // Dates are written in one fixed format so the CSV does not depend on the locale mdb-export
    // would otherwise use.
    process.start(mdbExport,
                  {QStringLiteral("--date-format=%Y-%m-%d %H:%M:%S"),
                   QStringLiteral("--datetime-format=%Y-%m-%d %H:%M:%S"), mdbPath, table});
    if (!process.waitForStarted())
        fail(QStringLiteral("%1 çalıştırılamadı (mdbtools paketi kurulu mu?): %2")
                 .arg(mdbExport, process.errorString()));
    // Closing the child's input lets it see end of input straight away instead of waiting for
    // something that never comes.
    process.closeWriteChannel();
    // The tool is given 120000 ms, that is two minutes. On a time-out it is killed and then waited
    // for, so no child process is left behind.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        fail(QStringLiteral("%1: %2 okunamadı (zaman aşımı).").arg(mdbPath, table));
    }
    const QByteArray out = process.readAllStandardOutput();
    const QString err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    // A crash or a nonzero exit code fails the read. The tool's own error output is preferred as
    // the cause, and QProcess's error text is used only when that output is empty.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(QStringLiteral("%1: %2 tablosu okunamadı: %3")
                 .arg(mdbPath, table, err.isEmpty() ? process.errorString() : err));
    return parseAccessExport(out);
}

QList<TerminalRecord> terminalsFromTable(const AccessTable& table) {
    // Column names are matched trimmed and without regard to letter case, and the lookup returns
    // -1 for a column that is absent.
    const auto column = [&](const char* name) {
        for (int c = 0; c < table.columns.size(); ++c)
            if (table.columns[c].trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    };
    // Only the Terminal (name) column is required. Any other missing column gives empty fields for
    // every row.
    if (column("Terminal") < 0)
        fail(QStringLiteral("Terminal tablosunda 'Terminal' sütunu yok; sütunlar: %1")
                 .arg(table.columns.join(QStringLiteral(", "))));
    const int terminalNo = column("TerminalNo");
    const int name = column("Terminal");
    const int tip = column("Tip");
    const int comPort = column("ComPort");
    const int comBaud = column("ComBaud");
    const int ip = column("Ip");
    const int netPort = column("NetPort");
    const int sifre = column("Sifre");
    QList<TerminalRecord> rows;
    for (const QStringList& values : table.rows) {
        // A column of -1 or a row shorter than the header gives an empty string, because
        // QStringList::value returns an empty string for an index out of range.
        const auto at = [&](int c) { return c < 0 ? QString() : values.value(c).trimmed(); };
        TerminalRecord t;
        t.terminalNo = at(terminalNo);
        t.name = at(name);
        t.tip = at(tip);
        t.comPort = at(comPort);
        t.comBaud = at(comBaud);
        t.ip = at(ip);
        t.netPort = at(netPort);
        t.password = at(sifre);
        rows << t;
    }
    return rows;
}

ImportCounts importTerminals(TerminalRegistry& registry, const QList<TerminalRecord>& rows,
                             LineSink& out) {
    ImportCounts counts;
    // Each inserted row is added to this list, so a row that appears twice in the old table is
    // inserted once and then skipped.
    QList<TerminalRecord> known = registry.list();
    for (const TerminalRecord& row : rows) {
        const bool duplicate = std::any_of(known.begin(), known.end(),
                                           [&](const auto& k) { return sameTerminal(k, row); });
        if (duplicate) {
            ++counts.skipped;
            out.addLine(escapeControlCharacters(
                QStringLiteral("zaten var, atlandı: %1").arg(describe(row))));
            continue;
        }
        // A failed insert is counted and reported, and the loop goes on with the remaining rows.
        try {
            const QString id = registry.insert(row);
            known << row;
            ++counts.imported;
            out.addLine(escapeControlCharacters(
                QStringLiteral("eklendi: ID=%1 %2").arg(id, describe(row))));
        } catch (const std::exception& e) {
            ++counts.failed;
            // One line each, whatever the old file holds: a line end in a name cannot forge
            // another line.
            out.addLine(
                escapeControlCharacters(QStringLiteral("eklenemedi: %1: %2")
                                            .arg(describe(row), QString::fromUtf8(e.what()))));
        }
    }
    return counts;
}

// Both files are loaded before anything is changed, so a broken file stops the copy before a
// single key is written. Keys the old file lacks leave the new file's values alone. The new file
// is saved only when at least one key was copied.
QStringList copyOldSettings(const QString& oldIni, const QString& newIni) {
    IniFile from(oldIni);
    QString error;
    if (!from.load(&error))
        fail(error);
    IniFile to(newIni);
    if (!to.load(&error))
        fail(error);
    QStringList copied;
    for (const SettingsKey& k : kOldSettings) {
        const QString section = QLatin1String(k.section);
        const QString key = QLatin1String(k.key);
        if (!from.contains(section, key))
            continue;
        to.setValue(section, key, from.value(section, key));
        copied << section + QLatin1Char('/') + key;
    }
    if (!copied.isEmpty() && !to.save(&error))
        fail(error);
    return copied;
}

// The exact name is tried first. If it is not there, a case-insensitive name filter may match, for
// example DATA.MDB, and the first match in name order is taken. When nothing is found the exact
// path is returned anyway, so the caller's existence check fails and names it.
QString findOldFile(const QString& oldFolder, const QString& name) {
    const QDir folder(oldFolder);
    if (QFileInfo(folder.filePath(name)).isFile())
        return folder.filePath(name);
    // Name filters match without regard to letter case unless told otherwise.
    const QStringList found = folder.entryList({name}, QDir::Files | QDir::Hidden, QDir::Name);
    return found.isEmpty() ? folder.filePath(name) : folder.filePath(found.first());
}

// Returns true only when the terminal list was read and every row was either inserted or skipped,
// and the settings were copied or there was nothing to copy. A missing old Settings.ini is
// reported but does not make the result false.
bool importOldInstallation(const QString& folder, const QString& oldFolder, Prompt& prompt,
                           LineSink& out) {
    bool whole = true;
    const QString mdb = findOldFile(oldFolder, QStringLiteral("Data.mdb"));
    try {
        const QList<TerminalRecord> rows =
            terminalsFromTable(readAccessTable(mdb, QStringLiteral("Terminal")));
        QString error;
        // The store is created first so that an empty folder can be imported into. An error here
        // counts as a failure of the terminal part only.
        if (!TerminalRegistry::createStore(folder, &error))
            fail(error);
        TerminalRegistry registry(folder + QStringLiteral("Data.db"));
        const ImportCounts counts = importTerminals(registry, rows, out);
        prompt.message(QStringLiteral("%1 terminal eklendi, %2 zaten vardı, %3 eklenemedi.")
                           .arg(counts.imported)
                           .arg(counts.skipped)
                           .arg(counts.failed));
        whole = counts.failed == 0;
    } catch (const std::exception& e) {
        prompt.error(QStringLiteral("Terminal listesi aktarılamadı (%1): %2")
                         .arg(QFileInfo(mdb).fileName(), QString::fromUtf8(e.what())));
        whole = false;
    }
    // The settings do not depend on the terminal list: they are taken over either way.
    const QString oldIni = findOldFile(oldFolder, QStringLiteral("Settings.ini"));
    if (!QFileInfo(oldIni).isFile()) {
        prompt.message(QStringLiteral("Settings.ini bulunamadı: ayar aktarılmadı."));
        return whole;
    }
    try {
        const QStringList copied = copyOldSettings(oldIni, settingsFilePath(folder));
        prompt.message(
            copied.isEmpty()
                ? QStringLiteral("%1: aktarılacak ayar yok.").arg(QFileInfo(oldIni).fileName())
                : QStringLiteral("%1 ayarları aktarıldı: %2")
                      .arg(QFileInfo(oldIni).fileName(), copied.join(QStringLiteral(", "))));
    } catch (const std::exception& e) {
        prompt.error(QStringLiteral("Ayarlar aktarılamadı (%1): %2")
                         .arg(QFileInfo(oldIni).fileName(), QString::fromUtf8(e.what())));
        whole = false;
    }
    return whole;
}

int runImport(const QString& folder, const QStringList& args) {
    // Exactly one argument is accepted, and it must not look like an option. The result maps to
    // exit status 0 for a whole import, 1 for a partial one and 2 for wrong usage.
    if (args.size() != 1 || args.first().startsWith(QLatin1String("-")))
        return usage();
    ConsolePrompt prompt;
    StdoutSink out;
    return importOldInstallation(folder, args.first(), prompt, out) ? 0 : 1;
}
