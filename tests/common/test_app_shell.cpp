// The shared start-up of the window programs: Qt's own buttons speak Turkish, the "Yardım" menu
// is there, and a real message box answered by the test helper leaves the program running.

#include "app_shell.h"
#include "modal_answerer.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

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
        actions.at(1)->trigger();
        QVERIFY(answerer.waitForAnswered(1));
        QVERIFY(answerer.seen().first().startsWith(QStringLiteral("Hakkında: ")));
        QVERIFY(answerer.seen().first().contains(QStringLiteral(SELVANO_VERSION)));
        QVERIFY(window.isVisible());
        QVERIFY(!userGuidePath().isEmpty());
    }
};

QTEST_MAIN(TestAppShell)
#include "test_app_shell.moc"
