/*
 * Edits the PDKS connection values kept in a Settings.ini. The constructor fills the fields from
 * the file, and settings() reads them back from the fields. BaglantiyiDeneClick tries a connection
 * with them and shows the outcome in Sonuc. accept saves only after that trial succeeds or the
 * user agrees to save anyway.
 */
#include "tfrmveritabaniayarlari.h"

#include "prompt.h"
#include "tfrmdmmysql.h"

#include <QApplication>
#include <QPushButton>

namespace cardpush {

TfrmVeritabaniAyarlari::TfrmVeritabaniAyarlari(const QString& settingsPath, Prompt& prompt,
                                               QWidget* parent)
    : QDialog(parent), settingsPath_(settingsPath), prompt_(prompt) {
    setupUi(this);
    Kaydet = buttons->addButton(QStringLiteral("Kaydet"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Vazgeç"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(BaglantiyiDene, &QPushButton::clicked, this, [this] { BaglantiyiDeneClick(); });

    const PdksSettings current = PdksSettings::read(settingsPath_);
    Sunucu->setText(current.server);
    bool isNumber = false;
    const int port = current.port.trimmed().toInt(&isNumber);
    // A port that is not a number from 1 to 65535 (say "abc" or "0") shows as 3306, so the spin
    // box always starts with a usable port.
    Port->setValue(isNumber && port >= 1 && port <= 65535 ? port : 3306);
    Veritabani->setText(current.database);
    Kullanici->setText(current.user);
    Sifre->setText(current.password);
}

PdksSettings TfrmVeritabaniAyarlari::settings() const {
    PdksSettings s;
    s.server = Sunucu->text().trimmed();
    s.port = QString::number(Port->value());
    s.database = Veritabani->text().trimmed();
    s.user = Kullanici->text().trimmed();
    s.password = Sifre->text(); // blanks may belong to a password
    return s;
}

bool TfrmVeritabaniAyarlari::BaglantiyiDeneClick() {
    // The wait cursor covers only the blocking trial and is restored before the result is shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<QString> failure = TryPdksConnection(settings());
    QApplication::restoreOverrideCursor();
    Sonuc->setStyleSheet(failure ? QStringLiteral("color: red;") : QStringLiteral("color: green;"));
    Sonuc->setText(failure ? QStringLiteral("Bağlanamadı: ") + *failure
                           : QStringLiteral("Bağlantı kuruldu."));
    return !failure;
}

void TfrmVeritabaniAyarlari::accept() {
    // Every accept runs a fresh trial. When it fails, the user sees Sonuc's text and must confirm,
    // and a No leaves the dialog open with its values.
    if (!BaglantiyiDeneClick() &&
        !prompt_.confirm(Sonuc->text() + QStringLiteral("\n\nAyarlar yine de kaydedilsin mi?")))
        return;
    QString error;
    // A failed write keeps the dialog open with the reason shown, so the entered values are not
    // lost.
    if (!settings().write(settingsPath_, &error)) {
        prompt_.error(QStringLiteral("Ayarlar kaydedilemedi: ") + error);
        return;
    }
    QDialog::accept();
}

} // namespace cardpush
