// The shared start-up of the window programs: Qt's own buttons speak Turkish, the "Yardım" menu
// is there, and a real message box answered by the test helper leaves the program running.

#include "app_shell.h"
#include "modal_answerer.h"
#include "widget_prompt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

// Takes the addresses the program asks the desktop to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

class TestAppShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        setupWindowProgram(*qApp, programIcon(QColor(0x1f, 0x5f, 0xa8), QStringLiteral("R")));
    }

    void standardButtonsAreTurkish() {
        QMessageBox box(QMessageBox::Question, QStringLiteral("UYARI"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')),
                 QStringLiteral("Evet"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')),
                 QStringLiteral("Hayır"));
        QVERIFY(!qApp->windowIcon().isNull());
    }

    void helpMenuShowsAboutAndTheProgramLives() {
        QMainWindow window;
        QMenu* help =
            addHelpMenu(window.menuBar(), {QStringLiteral("SelvanoR"),
                                           QStringLiteral("Terminal veri aracı."), "/tmp/x"});
        window.show();
        QCOMPARE(help->title(), QStringLiteral("Yardım"));
        const QList<QAction*> actions = help->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Kullanım Kılavuzu"));
        QCOMPARE(actions.at(1)->text(), QStringLiteral("Hakkında"));
        ModalAnswerer answerer;
        answerer.accept();
        // The guide's link opens where it is clicked.
        bool linkOpens = false;
        answerer.beforeAnswer([&] {
            const auto* label = QApplication::activeModalWidget()->findChild<QLabel*>(
                QStringLiteral("qt_msgbox_label"));
            linkOpens = label && label->openExternalLinks();
        });
        actions.at(1)->trigger();
        QVERIFY(answerer.waitForAnswered(1));
        const QString about = answerer.seen().first();
        QVERIFY(about.startsWith(QStringLiteral("Hakkında: ")));
        for (const QString& part :
             {QStringLiteral("SelvanoR"), QStringLiteral(SELVANO_VERSION),
              QStringLiteral("Veri klasörü: /tmp/x"),
              QUrl::fromLocalFile(userGuidePath()).toString().toHtmlEscaped()})
            QVERIFY2(about.contains(part), qPrintable(part));
        QVERIFY(linkOpens);
        QVERIFY(window.isVisible());
        QVERIFY(!userGuidePath().isEmpty());

        // "Kullanım Kılavuzu" opens the guide.
        OpenedUrls opened;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        actions.at(0)->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(userGuidePath())});
    }

    // Qt's own file dialog, as the programs open it, speaks Turkish too: its buttons, and in its
    // list a folder's type and a file's date, also when the system's language is not Turkish.
    void fileDialogIsTurkish() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("yedek_selvanor")));
        const QDateTime modified(QDate(2026, 12, 14), QTime(9, 5));
        {
            QFile file(dir.filePath(QStringLiteral("veri.txt")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        QWidget window;
        window.show();
        WidgetPrompt prompt(&window, QStringLiteral("SelvanoR"));
        ModalAnswerer answerer;
        QStringList buttons;
        QMap<QString, QStringList> rows; // name: type, date
        answerer.handle([&](QDialog* dialog) {
            for (const QAbstractButton* b :
                 dialog->findChild<QDialogButtonBox*>()->findChildren<QAbstractButton*>())
                buttons << b->text().remove(QLatin1Char('&'));
            auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            QAbstractItemModel* model = list->model();
            const auto* shown = dynamic_cast<TurkishFileList*>(list->itemDelegate());
            QVERIFY(shown);
            QVERIFY(QTest::qWaitFor([&] { return model->rowCount(list->rootIndex()) == 2; }));
            for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
                const auto cell = [&](int column) {
                    return shown->shownText(model->index(row, column, list->rootIndex()));
                };
                rows.insert(cell(0), {cell(2), cell(3)});
            }
            dialog->reject();
        });
        QCOMPARE(prompt.openFileName(dir.path(), QString()), QString());
        buttons.sort();
        QCOMPARE(buttons, QStringList({QStringLiteral("Aç"), QStringLiteral("İptal")}));
        QCOMPARE(rows.value(QStringLiteral("yedek_selvanor")).value(0), QStringLiteral("Klasör"));
        QCOMPARE(rows.value(QStringLiteral("veri.txt")).value(1),
                 QStringLiteral("14.12.2026 09:05"));
    }
};

QTEST_MAIN(TestAppShell)
#include "test_app_shell.moc"
