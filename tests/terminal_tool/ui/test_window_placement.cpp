// Under a real window manager (openbox on Xvfb, through x-display.sh) every SelvanoR window opens
// with its whole frame on the screen, title bar and bottom edge included, at 1366x768 and at
// 1920x1080 scaled by 1.5. The frame is read from the X server, not from Qt.

#include "app_shell.h"
#include "scripted_prompt.h"
#include "terminal_status_page.h"
#include "terminal_registry.h"
#include "window_set.h"
#include "x_frame.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

class TestWindowPlacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "run through CTest, which starts the X server and its window manager");
        setupWindowProgram(*qApp, Tfrmgiris::icon());
    }

    void wholeFrameOnScreen_data() {
        QTest::addColumn<int>("window");
        QTest::newRow("main window") << 0;
        QTest::newRow("main window on Terminal Durumu") << 4;
        QTest::newRow("Terminal Ekle-Değiştir") << 1;
        QTest::newRow("Zil Saatleri") << 2;
        QTest::newRow("Parmak/Kart/Yüz Tanımları") << 3;
    }
    void wholeFrameOnScreen() {
        QFETCH(int, window);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        QVERIFY(TerminalRegistry::createStore(folder, nullptr));
        ScriptedPrompt prompt;
        WindowSet set(folder, prompt);
        set.enrollForm.setTerminalName(QStringLiteral("Merkez Bina Giriş Kapısı"));
        QWidget* const windows[] = {&set.main, &set.editor, &set.bellForm, &set.enrollForm,
                                    &set.main};
        if (window == 4)
            set.main.PageControl1->setCurrentWidget(set.main.statusPage);
        QWidget& shown = *windows[window];
        shown.show();
        QVERIFY(waitUntilFramed(shown));
        const QRect room = workArea();
        QVERIFY(!room.isEmpty());
        // The place the window manager shows once the program placed the window.
        QRect frame;
        const bool inside = QTest::qWaitFor(
            [&] {
                frame = frameOnScreen(shown).value_or(QRect());
                return room.contains(frame);
            },
            5000);
        QVERIFY2(inside, qPrintable(QStringLiteral("frame %1,%2 %3x%4 outside %5x%6")
                                        .arg(frame.x())
                                        .arg(frame.y())
                                        .arg(frame.width())
                                        .arg(frame.height())
                                        .arg(room.width())
                                        .arg(room.height())));
        // Qt sees the same, once it has taken the window manager's last move: its frame lies in
        // the screen's free area.
        QTRY_VERIFY(shown.screen()->availableGeometry().contains(shown.frameGeometry()));
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "test_window_placement.moc"
