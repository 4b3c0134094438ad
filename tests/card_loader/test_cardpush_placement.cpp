// Under a real window manager (openbox on Xvfb, through x-display.sh) every cardpush window opens
// with its whole frame on the screen, title bar and bottom edge included, at 1366x768 and at
// 1920x1080 scaled by 1.5; the warning of a first start without a database stands in the middle
// of the screen. The frames are read from the X server, not from Qt.

#include "app_shell.h"
#include "modal_answerer.h"
#include "pdks_test_db.h"
#include "scripted_prompt.h"
#include "window_set.h"
#include "x_frame.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using cardpush::WindowSet;

namespace {

// Where frame stands against the work area, for a failure's message.
QString described(const QRect& frame) {
    const QRect room = workArea();
    return QStringLiteral("frame %1,%2 %3x%4, offset of its centre %5,%6 in %7x%8")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(frame.center().x() - room.center().x())
        .arg(frame.center().y() - room.center().y())
        .arg(room.width())
        .arg(room.height());
}

// The frame of a shown window once the window manager and the program have placed it so that
// placed(frame) holds, or where it stood after a few seconds.
QRect settledFrame(const QWidget& window, const std::function<bool(const QRect&)>& placed) {
    if (!waitUntilFramed(window))
        return QRect();
    QRect frame;
    // Still not placed after the wait: the caller shows where it is.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            frame = frameOnScreen(window).value_or(QRect());
            return placed(frame);
        },
        5000));
    return frame;
}

bool onScreen(const QRect& frame) {
    return workArea().contains(frame);
}

// In the middle of the work area, to the rounding of a scaled screen.
bool centred(const QRect& frame) {
    const QPoint off = frame.center() - workArea().center();
    return onScreen(frame) && qAbs(off.x()) <= 2 && qAbs(off.y()) <= 2;
}

} // namespace

class TestCardpushPlacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "run through CTest, which starts the X server and its window manager");
        setupWindowProgram(*qApp, programIcon(QColor(0xa8, 0x3a, 0x1f), QStringLiteral("K")));
        QString error;
        db_ = PdksTestDb::fromFixture(&error);
        QVERIFY2(db_.isValid(), qPrintable(error));
        db_.writeSettingsIni(folder_.path());
    }

    void wholeFrameOnScreen_data() {
        QTest::addColumn<int>("window");
        QTest::newRow("main window") << 0;
        QTest::newRow("Terminal Tanımlama") << 1;
    }
    void wholeFrameOnScreen() {
        QFETCH(int, window);
        ScriptedPrompt prompt;
        WindowSet set(folder_.path() + QLatin1Char('/'), &prompt);
        QWidget* const windows[] = {&set.main, &set.definitions};
        QWidget& shown = *windows[window];
        shown.show();
        const QRect frame = settledFrame(shown, onScreen);
        QVERIFY2(onScreen(frame), qPrintable(described(frame)));
        // Qt sees the same, once it has taken the window manager's last move: its frame lies in
        // the screen's free area.
        QTRY_VERIFY(shown.screen()->availableGeometry().contains(shown.frameGeometry()));
        QVERIFY2(prompt.entries().isEmpty(), qPrintable(prompt.texts().join('\n')));
    }

    // A new folder: the warning comes while the main window is being made, before it is shown,
    // then "Veritabanı Ayarları" over the window.
    void firstStartWithoutADatabase() {
        QTemporaryDir dir;
        QRect warning, settings;
        ModalAnswerer answerer;
        answerer.handle([&](QDialog* d) {
            QVERIFY(qobject_cast<QMessageBox*>(d));
            warning = settledFrame(*d, centred);
            d->accept();
        });
        answerer.handle([&](QDialog* d) {
            settings = settledFrame(*d, onScreen);
            d->reject();
        });
        WindowSet set(dir.path() + QLatin1Char('/'));
        set.main.show();
        QVERIFY(answerer.waitForAnswered(2, 30000));
        QCOMPARE(answerer.seen()[1], "Veritabanı Ayarları");
        QVERIFY2(centred(warning), qPrintable(described(warning)));
        QVERIFY2(onScreen(settings), qPrintable(described(settings)));
        const QRect main = settledFrame(set.main, onScreen);
        QVERIFY2(onScreen(main), qPrintable(described(main)));
    }

private:
    PdksTestDb db_;
    QTemporaryDir folder_;
};

QTEST_MAIN(TestCardpushPlacement)
#include "test_cardpush_placement.moc"
