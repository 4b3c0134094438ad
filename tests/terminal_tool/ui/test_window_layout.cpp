// Every SelvanoR window fits the free area of a 1366x768 screen at 100 % and of a 1920x1080
// screen at 150 % (CTest gives the offscreen screen its size; the second entry sets
// QT_SCALE_FACTOR=1.5): it opens with its title bar and its bottom on the screen, and each
// visible control lies inside its window (or inside the scrolled content it belongs to) and gets
// at least the room its text needs.

#include "app_shell.h"
#include "log_database.h"
#include "run_log.h"
#include "scripted_prompt.h"
#include "terminal_registry.h"
#include "window_set.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// A window manager's title bar above a window's own area.
constexpr int kTitleBar = 30;

// The logical pixels a maximised window gets: the screen less a 40 px task bar and the title bar.
QSize freeArea() {
    return QGuiApplication::primaryScreen()->size() - QSize(0, 40 + kTitleBar);
}

bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QProgressBar*>(w);
}

// The scrolled content a control belongs to, or the window itself.
QWidget* frameOf(QWidget* control, QWidget* window) {
    for (QWidget* w = control->parentWidget(); w && w != window; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (area && area->widget())
            return area->widget();
    }
    return window;
}

// Lays the window out at the free area (a window that cannot shrink so far stays larger and
// fails) and checks every visible control.
void verifyFits(QWidget& window) {
    const QSize room = freeArea();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Where the window opens by itself: whole on the screen, its title bar included.
    const QRect screen = window.screen()->availableGeometry();
    const QRect opened(window.frameGeometry().topLeft(),
                       window.frameGeometry().size() + QSize(0, kTitleBar));
    QVERIFY2(screen.contains(opened), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                     .arg(opened.x())
                                                     .arg(opened.y())
                                                     .arg(opened.width())
                                                     .arg(opened.height())));
    window.resize(room.boundedTo(window.size().expandedTo(window.sizeHint())));
    QTest::qWait(0);
    QVERIFY2(window.width() <= room.width() && window.height() <= room.height(),
             qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
    // The program's icon, in a title bar that shows it (a window menu), and a "Yardım" menu on
    // every window.
    QVERIFY(!window.windowIcon().isNull());
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(!flags.testFlag(Qt::CustomizeWindowHint) || flags.testFlag(Qt::WindowSystemMenuHint));
    const QMenuBar* menus = window.findChild<QMenuBar*>();
    QVERIFY(menus && !menus->actions().isEmpty());
    QCOMPARE(menus->actions().last()->text(), QStringLiteral("Yardım"));
    // The title bar shows the whole caption next to its icon and buttons.
    QVERIFY(window.width() >= window.fontMetrics().horizontalAdvance(window.windowTitle()) + 120);
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (!isControl(control) || !control->isVisibleTo(&window) ||
            qobject_cast<QAbstractItemView*>(control->parentWidget()))
            continue;
        const QString name = control->metaObject()->className() + QStringLiteral(" ") +
                             control->objectName() + QStringLiteral(" ") +
                             control->property("text").toString();
        QWidget* frame = frameOf(control, &window);
        const QRect placed(control->mapTo(frame, QPoint()), control->size());
        QVERIFY2(frame->rect().contains(placed), qPrintable(name));
        // Word-wrapped labels break their lines; a label that ignores its width (the folder
        // in the status bar) shows the whole text in its tip.
        const auto* label = qobject_cast<const QLabel*>(control);
        const bool wholeLabel = label && !label->wordWrap() &&
                                label->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored;
        if (qobject_cast<const QAbstractButton*>(control) || wholeLabel)
            QVERIFY2(control->width() >= control->minimumSizeHint().width(), qPrintable(name));
    }
}

// The windows as the program makes them, on a program folder with an empty terminal list.
struct Windows {
    QTemporaryDir dir;
    QString folder = dir.path() + QLatin1Char('/');
    ScriptedPrompt prompt;
    std::unique_ptr<WindowSet> set;
    Tfrmgiris* main = nullptr;
    Tfrmyeni* editor = nullptr;
    TEnrollForm* enrollForm = nullptr;
    Tfrmzil* bellForm = nullptr;

    Windows() {
        TerminalRegistry::createStore(folder, nullptr);
        set = std::make_unique<WindowSet>(folder, prompt);
        main = &set->main;
        editor = &set->editor;
        enrollForm = &set->enrollForm;
        bellForm = &set->bellForm;
    }
};

} // namespace

class TestWindowLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        setupWindowProgram(*qApp, Tfrmgiris::icon());
        // The offscreen platform's own screen is 800x600: CTest gives it the users' size.
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QVERIFY2(screen.width() >= 1280 && screen.height() >= 720,
                 "run through CTest, which sets the screen's size");
    }

    void mainWindow_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("Standart Veri Aktarımı") << 0;
        QTest::newRow("Toplu Veri Aktarımı") << 1;
        QTest::newRow("Son aktarımlar") << 2;
        QTest::newRow("Terminal Durumu") << 3;
    }
    void mainWindow() {
        QFETCH(int, page);
        Windows w;
        w.main->PageControl1->setCurrentIndex(page);
        verifyFits(*w.main);
        // The data folder is read in the status bar (a short one whole).
        const QLabel* folder = w.main->folderLabel;
        QVERIFY(!folder->text().isEmpty());
        QVERIFY2(folder->width() >= folder->fontMetrics().horizontalAdvance(folder->text()),
                 qPrintable(QString::number(folder->width())));
    }

    // "Son aktarımlar" uses the room: eight runs show at once (one with a wrapped reason), every
    // column but the reason whole; the reason wraps in its column, its tip holds it whole, and
    // the selected run shows whole under the table.
    void runLog() {
        Windows w;
        const QString cause =
            "Terminal bağlantıyı reddetti (Connection refused); terminalin açık olduğunu, IP "
            "adresini ve portunu denetleyin.";
        {
            LogDatabase log(w.folder);
            RunLog runLog(log);
            for (int i = 0; i < 12; ++i) {
                RunLogRow row;
                row.started = QDateTime(QDate(2026, 12, 14), QTime(9, 5)).addSecs(60 * i);
                row.ended = row.started.addSecs(3);
                row.terminalId = "1";
                row.terminal = "Yemekhane Önü";
                row.result = i == 11 ? RunLog::failed() : RunLog::done();
                row.cause = i == 11 ? cause : QString();
                runLog.add(row);
            }
        }
        w.main->PageControl1->setCurrentWidget(w.main->runLogPage);
        verifyFits(*w.main);
        QTableWidget* view = w.main->runLogView;
        QCOMPARE(view->rowCount(), 12);
        int shown = 0;
        while (shown < view->rowCount() &&
               view->visualRect(view->model()->index(shown, 0)).bottom() <
                   view->viewport()->height())
            ++shown;
        QVERIFY2(shown >= 8, qPrintable(QString::number(shown)));
        const QAbstractItemView* cells = view;
        for (int c = 0; c + 1 < view->columnCount(); ++c)
            QVERIFY2(view->columnWidth(c) >= cells->sizeHintForColumn(c),
                     qPrintable(QString::number(c)));
        // The newest run, on top, failed: its reason whole in the cell, its tip and the detail.
        QTableWidgetItem* reason = view->item(0, 7);
        QCOMPARE(reason->text(), cause);
        QCOMPARE(reason->toolTip(), cause);
        const QRect cell = view->visualItemRect(reason);
        const QRect needed = view->fontMetrics().boundingRect(QRect(0, 0, cell.width() - 8, 10000),
                                                              Qt::TextWordWrap, cause);
        QVERIFY2(cell.height() >= needed.height(),
                 qPrintable(QStringLiteral("%1 < %2").arg(cell.height()).arg(needed.height())));
        view->setCurrentCell(0, 2);
        QCOMPARE(w.main->runLogDetail->toPlainText(),
                 "14.12.2026 09:16:00 - 09:16:03  Yemekhane Önü: okunan 0, eklenen 0, silinen 0; "
                 "başarısız\nNeden: " +
                     cause);
    }

    void editor_data() {
        QTest::addColumn<QString>("choice");
        QTest::newRow("comport") << "comport";
        QTest::newRow("tcp/ip") << "tcp/ip";
        QTest::newRow("usb") << "usb";
    }
    // Whatever the connection type, the editor keeps one size.
    void editor() {
        QFETCH(QString, choice);
        Windows w;
        w.editor->prepareNew();
        w.editor->show();
        const QSize first = w.editor->size();
        w.editor->ComboBox1->setCurrentText(choice);
        w.editor->ComboBox1Change();
        verifyFits(*w.editor);
        QCOMPARE(w.editor->size(), first);
    }

    void bellWindow() {
        Windows w;
        verifyFits(*w.bellForm);
    }

    void enrollWindow_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("TÜM DATA") << 0;
        QTest::newRow("TEK DATA") << 1;
    }
    void enrollWindow() {
        QFETCH(int, page);
        Windows w;
        w.enrollForm->setTerminalName(QStringLiteral("Merkez Bina Giriş Kapısı"));
        w.enrollForm->PageControl1->setCurrentIndex(page);
        verifyFits(*w.enrollForm);
    }
};

QTEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
