#include "options.h"

#include "ini_file.h"

#include <stdexcept>

namespace {

const QString kSection = QStringLiteral("Options");

// The user reads which file and what went wrong, after a sentence of our own.
std::runtime_error fileError(const QString& what, const QString& path, const QString& error) {
    return std::runtime_error(QStringLiteral("%1: %2 (%3)").arg(what, path, error).toStdString());
}

IniFile loaded(const QString& path) {
    IniFile ini(path);
    QString error;
    if (!ini.load(&error))
        throw fileError(QStringLiteral("Ayarlar dosyası okunamadı"), path, error);
    return ini;
}

QString flag(bool on, const QString& off) {
    return on ? QStringLiteral("1") : off;
}

} // namespace

QString settingsFilePath(const QString& programFolder) {
    return programFolder + QStringLiteral("Settings.ini");
}

Options readOptions(const QString& settingsPath) {
    const IniFile ini = loaded(settingsPath);
    auto ticked = [&](const char* key) {
        return ini.value(kSection, QLatin1String(key)) == QLatin1String("1");
    };
    Options o;
    o.veriDosya2 = ticked("veriDosya2");
    o.veriSil = ticked("veriSil");
    o.dorvak = ticked("dorvak");
    o.yeniKayit = ticked("yeniKayit");
    return o;
}

void saveOptions(const QString& settingsPath, const Options& options) {
    IniFile ini = loaded(settingsPath);
    ini.setValue(kSection, QStringLiteral("veriDosya2"),
                 flag(options.veriDosya2, QStringLiteral("0")));
    ini.setValue(kSection, QStringLiteral("veriSil"), flag(options.veriSil, QStringLiteral("0")));
    ini.setValue(kSection, QStringLiteral("dorvak"), flag(options.dorvak, QString()));
    // The original program never writes this key: a file of a user who never ticked the box
    // stays exactly as that program would leave it.
    const QString newOnly = QStringLiteral("yeniKayit");
    if (options.yeniKayit || ini.contains(kSection, newOnly))
        ini.setValue(kSection, newOnly, flag(options.yeniKayit, QStringLiteral("0")));
    QString error;
    if (!ini.save(&error))
        throw fileError(QStringLiteral("Ayarlar dosyası yazılamadı"), settingsPath, error);
}
