#include "tfrmveritabaniayarlari.h"

#include "prompt.h"
#include "tfrmdmmysql.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace cardpush {

TfrmVeritabaniAyarlari::TfrmVeritabaniAyarlari(const QString& settingsPath, Prompt& prompt,
                                               QWidget* parent)
    : QDialog(parent), settingsPath_(settingsPath), prompt_(prompt) {
    setWindowTitle(QStringLiteral("Veritabanı Ayarları"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    Sunucu = new QLineEdit(this);
    Port = new QSpinBox(this);
    Port->setRange(1, 65535);
    Veritabani = new QLineEdit(this);
    Kullanici = new QLineEdit(this);
    Sifre = new QLineEdit(this);
    Sifre->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Sunucu:"), Sunucu);
    form->addRow(QStringLiteral("Port:"), Port);
    form->addRow(QStringLiteral("Veritabanı:"), Veritabani);
    form->addRow(QStringLiteral("Kullanıcı:"), Kullanici);
    form->addRow(QStringLiteral("Şifre:"), Sifre);

    BaglantiyiDene = new QPushButton(QStringLiteral("Bağlantıyı Dene"), this);
    layout->addWidget(BaglantiyiDene, 0, Qt::AlignLeft);
    Sonuc = new QLabel(this);
    Sonuc->setWordWrap(true);
    Sonuc->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(Sonuc);

    auto* buttons = new QDialogButtonBox(this);
    Kaydet = buttons->addButton(QStringLiteral("Kaydet"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Vazgeç"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(BaglantiyiDene, &QPushButton::clicked, this, [this] { BaglantiyiDeneClick(); });

    const PdksSettings current = PdksSettings::read(settingsPath_);
    Sunucu->setText(current.server);
    bool isNumber = false;
    const int port = current.port.trimmed().toInt(&isNumber);
    Port->setValue(isNumber && port >= 1 && port <= 65535 ? port : 3306);
    Veritabani->setText(current.database);
    Kullanici->setText(current.user);
    Sifre->setText(current.password);
    setMinimumWidth(420);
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
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<QString> failure = TryPdksConnection(settings());
    QApplication::restoreOverrideCursor();
    Sonuc->setStyleSheet(failure ? QStringLiteral("color: red;") : QStringLiteral("color: green;"));
    Sonuc->setText(failure ? QStringLiteral("Bağlanamadı: ") + *failure
                           : QStringLiteral("Bağlantı kuruldu."));
    return !failure;
}

void TfrmVeritabaniAyarlari::accept() {
    if (!BaglantiyiDeneClick() &&
        !prompt_.confirm(Sonuc->text() + QStringLiteral("\n\nAyarlar yine de kaydedilsin mi?")))
        return;
    QString error;
    if (!settings().write(settingsPath_, &error)) {
        prompt_.error(QStringLiteral("Ayarlar kaydedilemedi: ") + error);
        return;
    }
    QDialog::accept();
}

} // namespace cardpush
