// The shared start-up of the window programs: Qt's own buttons speak Turkish, the "Yardım" menu
// opens the guide inside the program, and a real message box answered by the test helper leaves
// the program running.

#include "app_shell.h"
#include "guide_window.h"
#include "modal_answerer.h"
#include "widget_prompt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMap>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>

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

    // "Yardım": "Hakkında" tells the program, version and folder, and its link opens the
    // guide's window; so does "Kullanım Kılavuzu". The program lives on.
    void helpMenuOpensTheGuide() {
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
        QString about;
        answerer.handle([&](QDialog* box) {
            about = qobject_cast<QMessageBox*>(box)->text();
            // What a click on the link sends.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            Q_EMIT label->linkActivated(GuideWindow::address().toString());
        });
        actions.at(1)->trigger();
        QVERIFY(answerer.waitForAnswered(1));
        for (const QString& part :
             {QStringLiteral("SelvanoR"), QStringLiteral(SELVANO_VERSION),
              QStringLiteral("Veri klasörü: /tmp/x"), QStringLiteral("Kullanım Kılavuzu</a>")})
            QVERIFY2(about.contains(part), qPrintable(part));
        const auto guides = [&] { return window.findChildren<GuideWindow*>(); };
        QCOMPARE(guides().size(), 1);
        QVERIFY(guides().first()->isVisible());
        guides().first()->close();
        QTRY_COMPARE(guides().size(), 0);

        actions.at(0)->trigger();
        QCOMPARE(guides().size(), 1);
        QVERIFY(guides().first()->isVisible());
        actions.at(0)->trigger(); // the open one comes to the front
        QCOMPARE(guides().size(), 1);
        QVERIFY(window.isVisible());
    }

    // The guide's window: the whole guide with every picture, its headings as the contents
    // (a click shows that heading), and a search that finds a word or says it is not there.
    void guideWindow_data() {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<bool>("found");
        QTest::newRow("a word of the guide") << "zamanlayıcı" << true;
        QTest::newRow("not in the guide") << "yoktur böyle bir söz" << false;
    }
    void guideWindow() {
        QFETCH(QString, wanted);
        QFETCH(bool, found);
        QWidget window;
        GuideWindow* guide = showGuide(&window);
        QCOMPARE(guide->windowTitle(), QStringLiteral("Kullanım Kılavuzu"));
        QTextDocument* document = guide->text->document();
        QVERIFY(document->toPlainText().contains(QStringLiteral("Zamanlanmış veri toplama")));
        int pictures = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextImageFormat image = it.fragment().charFormat().toImageFormat();
                if (!image.isValid())
                    continue;
                ++pictures;
                const QVariant shown =
                    guide->text->loadResource(QTextDocument::ImageResource, QUrl(image.name()));
                QVERIFY2(!QImage::fromData(shown.toByteArray()).isNull(), qPrintable(image.name()));
                // Shown no wider than the text, which then needs no sideways scrolling.
                QVERIFY2(image.width() > 0 && image.width() <= 640, qPrintable(image.name()));
            }
        }
        // Every picture of the guide's folder (each is shown once, test_user_guide checks).
        QCOMPARE(pictures, QDir(qEnvironmentVariable("SELVANO_SOURCE_DIR") + "/docs/screenshots")
                               .entryList({QStringLiteral("*.png")})
                               .size());

        QTreeWidgetItem* top = guide->contents->topLevelItem(0);
        QCOMPARE(top->text(0), QStringLiteral("SelvanoR ve cardpush kullanım kılavuzu"));
        QList<QTreeWidgetItem*> bells =
            guide->contents->findItems(QStringLiteral("Zil Saatleri"), Qt::MatchRecursive);
        QCOMPARE(bells.size(), 1);
        QCOMPARE(bells.first()->parent(), top);
        guide->showHeading(bells.first());
        QCOMPARE(guide->text->textCursor().block().text(), QStringLiteral("Zil Saatleri"));

        guide->searchField->setText(wanted);
        QTest::keyClick(guide->searchField, Qt::Key_Return);
        QCOMPARE(guide->text->textCursor().selectedText().toLower(), found ? wanted : QString());
        QCOMPARE(guide->searchResult->text(), found ? QString() : QStringLiteral("bulunamadı"));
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
