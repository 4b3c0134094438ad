/*
 * Sets up what each window program shares: Qt's Turkish translations and locale, an icon drawn at
 * six sizes, and a help menu whose two actions open the guide window or the about box. The about
 * box's link also leads to the guide, opened only after the box has closed. setupWindowProgram
 * takes effect for windows and locales made after it; the other functions need a parent or a menu
 * bar already placed in a window.
 */
#include "app_shell.h"

#include "guide_window.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QTranslator>

void setupWindowProgram(QApplication& app, const QIcon& icon) {
    // Every QLocale made afterwards with no arguments is Turkish, so numbers and dates come out
    // Turkish whatever the environment's locale is.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    auto* translator = new QTranslator(&app);
    // Looks for the qtbase_tr… translation files in Qt's own translations folder; when none loads,
    // the translator is not installed and Qt's texts stay untranslated.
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
        // Everything below is drawn in a 64-unit square: at 16 px the scale is 0.25, so the tile's
        // 4..60 span becomes 1..15.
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

void showAbout(QWidget* parent, const AboutText& about) {
    // The three caller texts are HTML-escaped because the box shows rich text; the guide's address
    // is a fixed URL.
    const QString text = QStringLiteral("<p><b>%1</b> %2</p><p>%3</p><p>Veri klasörü: %4</p>"
                                        "<p><a href=\"%5\">Kullanım Kılavuzu</a></p>")
                             .arg(about.program.toHtmlEscaped(), QStringLiteral(SELVANO_VERSION),
                                  about.purpose.toHtmlEscaped(), about.dataFolder.toHtmlEscaped(),
                                  GuideWindow::address().toString());
    QMessageBox box(QMessageBox::Information, QStringLiteral("Hakkında"), text, QMessageBox::Ok,
                    parent);
    box.setTextFormat(Qt::RichText);
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The link opens the guide window once the box is closed (the box is modal).
    bool guide = false;
    // The label is found by Qt's internal object name; when it is not found, the link is not
    // caught and the box works without opening the guide.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        label->setOpenExternalLinks(false);
        // Capturing by reference holds because exec() below blocks while box and guide still live.
        QObject::connect(label, &QLabel::linkActivated, &box, [&box, &guide] {
            guide = true;
            box.accept();
        });
    }
    box.exec();
    if (guide)
        showGuide(parent);
}

QMenu* addHelpMenu(QMenuBar* bar, const AboutText& about) {
    QMenu* menu = bar->addMenu(QStringLiteral("Yardım"));
    // The window is taken when the menu is added, so the bar must already belong to its final
    // window.
    QWidget* window = bar->window();
    QObject::connect(menu->addAction(QStringLiteral("Kullanım Kılavuzu")), &QAction::triggered, bar,
                     [window] { showGuide(window); });
    QObject::connect(menu->addAction(QStringLiteral("Hakkında")), &QAction::triggered, bar,
                     [window, about] { showAbout(window, about); });
    return menu;
}
