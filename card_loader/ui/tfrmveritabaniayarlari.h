#pragma once
// "Veritabanı Ayarları": where the PDKS database is (server, port, database, user, password),
// tried with "Bağlantıyı Dene" and saved into Settings.ini.

#include "pdks_settings.h"
#include "ui_tfrmveritabaniayarlari.h"

#include <QDialog>

class Prompt;
class QPushButton;

namespace cardpush {

// The controls are those of tfrmveritabaniayarlari.ui: the fields Sunucu, Port, Veritabani,
// Kullanici and Sifre, the button BaglantiyiDene and its result Sonuc.
class TfrmVeritabaniAyarlari : public QDialog, public Ui::TfrmVeritabaniAyarlari {
public:
    // settingsPath: the Settings.ini the values are read from and saved to.
    TfrmVeritabaniAyarlari(const QString& settingsPath, Prompt& prompt, QWidget* parent = nullptr);

    // The values as the fields hold them now.
    PdksSettings settings() const;
    // "Bağlantıyı Dene": the result stands in Sonuc; true when the connection opened.
    bool BaglantiyiDeneClick();

    // "Kaydet" of the button box, which the form cannot name.
    QPushButton* Kaydet;

    // "Kaydet": saved only after a trial that connected, or when the user confirms saving
    // values that do not connect (a server that is down for now).
    void accept() override;

private:
    QString settingsPath_;
    Prompt& prompt_;
};

} // namespace cardpush
