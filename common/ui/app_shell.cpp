#include "app_shell.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QTranslator>
#include <QUrl>

void setupWindowProgram(QApplication& app, const QIcon& icon) {
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    app.setWindowIcon(icon);
}

QIcon programIcon(const QColor& tile, const QString& letter) {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 64.0, size / 64.0);
        const QColor face(0xe8, 0xf0, 0xf8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tile);
        painter.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
        painter.setBrush(face);
        painter.drawRoundedRect(QRectF(14, 12, 36, 22), 3, 3);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(face, 3));
        painter.drawEllipse(QPointF(32, 46), 7, 7);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(16);
        painter.setFont(font);
        painter.setPen(tile);
        painter.drawText(QRectF(14, 12, 36, 22), Qt::AlignCenter, letter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString userGuidePath() {
    const QString programDir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        programDir + QStringLiteral("/../share/doc/selvano/kullanim-kilavuzu.html"),
        QStringLiteral("/usr/share/doc/selvano/kullanim-kilavuzu.html"),
        programDir + QStringLiteral("/../share/doc/selvano/kullanim-kilavuzu.md"),
        QStringLiteral("/usr/share/doc/selvano/kullanim-kilavuzu.md"),
        programDir + QStringLiteral("/kullanim-kilavuzu.html"),
        programDir + QStringLiteral("/kullanim-kilavuzu.md"), // a build tree's link to the sources
    };
    for (const QString& path : candidates) {
        if (QFileInfo(path).isFile())
            return QDir::cleanPath(path);
    }
    return QString();
}

namespace {

void openGuide(QWidget* parent) {
    const QString guide = userGuidePath();
    if (guide.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(guide)))
        QMessageBox::warning(parent, QStringLiteral("UYARI"),
                             guide.isEmpty()
                                 ? QStringLiteral("Kullanım kılavuzu bulunamadı.")
                                 : QStringLiteral("Kullanım kılavuzu açılamadı: %1").arg(guide));
}

} // namespace

void showAbout(QWidget* parent, const AboutText& about) {
    const QString guide = userGuidePath();
    QString text = QStringLiteral("<p><b>%1</b> %2</p><p>%3</p><p>Veri klasörü: %4</p>")
                       .arg(about.program.toHtmlEscaped(), QStringLiteral(SELVANO_VERSION),
                            about.purpose.toHtmlEscaped(), about.dataFolder.toHtmlEscaped());
    if (!guide.isEmpty())
        text += QStringLiteral("<p><a href=\"%1\">Kullanım Kılavuzu</a></p>")
                    .arg(QUrl::fromLocalFile(guide).toString().toHtmlEscaped());
    QMessageBox box(QMessageBox::Information, QStringLiteral("Hakkında"), text, QMessageBox::Ok,
                    parent);
    box.setTextFormat(Qt::RichText);
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    box.exec();
}

QMenu* addHelpMenu(QMenuBar* bar, const AboutText& about) {
    QMenu* menu = bar->addMenu(QStringLiteral("Yardım"));
    QWidget* window = bar->window();
    QObject::connect(menu->addAction(QStringLiteral("Kullanım Kılavuzu")), &QAction::triggered, bar,
                     [window] { openGuide(window); });
    QObject::connect(menu->addAction(QStringLiteral("Hakkında")), &QAction::triggered, bar,
                     [window, about] { showAbout(window, about); });
    return menu;
}
