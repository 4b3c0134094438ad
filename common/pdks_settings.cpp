/*
 * Maps the connection values onto fixed keys of Settings.ini through IniFile, and onto a
 * QSqlDatabase. Both read and write load the file first, so write changes only those five keys'
 * lines.
 */
#include "pdks_settings.h"

#include "ini_file.h"

#include <QSqlDatabase>

PdksSettings PdksSettings::read(const QString& settingsPath, bool* readable) {
    IniFile ini(settingsPath);
    const bool loaded = ini.load();
    // After a failed load the lines are empty, so every value falls back to its default: empty
    // strings and port "3306".
    if (readable)
        *readable = loaded;
    PdksSettings s;
    s.server = ini.value(QStringLiteral("Login"), QStringLiteral("Server"));
    s.database = ini.value(QStringLiteral("Login"), QStringLiteral("Database"));
    s.user = ini.value(QStringLiteral("MySql"), QStringLiteral("User"));
    s.password = ini.value(QStringLiteral("MySql"), QStringLiteral("Password"));
    s.port = ini.value(QStringLiteral("MySql"), QStringLiteral("Port"), s.port);
    return s;
}

bool PdksSettings::write(const QString& settingsPath, QString* error) const {
    IniFile ini(settingsPath);
    // An unreadable file is not overwritten; loading first keeps the file's other lines.
    if (!ini.load(error))
        return false;
    ini.setValue(QStringLiteral("Login"), QStringLiteral("Server"), server);
    ini.setValue(QStringLiteral("Login"), QStringLiteral("Database"), database);
    ini.setValue(QStringLiteral("MySql"), QStringLiteral("User"), user);
    ini.setValue(QStringLiteral("MySql"), QStringLiteral("Password"), password);
    ini.setValue(QStringLiteral("MySql"), QStringLiteral("Port"), port);
    return ini.save(error);
}

void PdksSettings::applyTo(QSqlDatabase& db, int portNumber) const {
    db.setHostName(server);
    db.setDatabaseName(database);
    db.setUserName(user);
    db.setPassword(password);
    // The port arrives already converted by the caller; the string field port is not used here.
    db.setPort(portNumber);
    // Reads get longer than the connect: a large company's personnel list is one answer.
    db.setConnectOptions(QStringLiteral(
        "MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=60;MYSQL_OPT_WRITE_TIMEOUT=60"));
}
