// The page "Terminal Durumu" driven as a user drives it, with the program's real boxes: its rows
// open at once from Log.db, "Yenile" checks the terminals without holding the window, the states
// show in their colours, a selected terminal's punches per day stand in the chart with a working
// day without punches marked, and a collection is followed by a new check.

#include "../collection/collection_fixture.h"
#include "app_shell.h"
#include "log_database.h"
#include "modal_answerer.h"
#include "terminal_status_page.h"
#include "widget_prompt.h"
#include "window_set.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStackedBarSeries>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <memory>

using namespace fixture;

namespace {

// The weekday the terminal recorded nothing on: the newest one before yesterday.
QDate silentDay() {
    QDate day = QDate::currentDate().addDays(-2);
    while (day.dayOfWeek() > 5)
        day = day.addDays(-1);
    return day;
}

// A punch on every one of the last 14 days (two on each) but the silent day.
QJsonObject busyTerminal() {
    QJsonObject state = EmulatorProcess::defaultState();
    state.remove(QStringLiteral("clock"));
    state.insert(QStringLiteral("serial"), QStringLiteral("SV-ACIK"));
    QJsonArray records;
    for (int back = 14; back >= 1; --back) {
        const QDate day = QDate::currentDate().addDays(-back);
        if (day == silentDay())
            continue;
        for (const char* time : {"08:01:00", "17:59:00"})
            records.append(record(QStringLiteral("7"), day.toString(QStringLiteral("yyyy-MM-dd ")) +
                                                           QLatin1String(time)));
    }
    state.insert(QStringLiteral("records"), records);
    return state;
}

struct Program {
    EmulatorProcess terminal;
    Store store;
    WidgetPrompt prompt{nullptr, Tfrmgiris::title()};
    ModalAnswerer answerer;
    std::unique_ptr<WindowSet> set;
    Tfrmgiris* main = nullptr;
    TerminalStatusPage* page = nullptr;

    bool start() {
        if (!terminal.start(busyTerminal()))
            return false;
        store.ethernet(QStringLiteral("A Açık"), QStringLiteral("127.0.0.1"), terminal.port());
        store.ethernet(QStringLiteral("B Kapalı"), QStringLiteral("127.0.0.2"), 1);
        writeSettings(store.folder(), "yeniKayit=1\r\n");
        set = std::make_unique<WindowSet>(store.folder(), prompt);
        main = &set->main;
        page = main->statusPage;
        main->show();
        return QTest::qWaitForWindowExposed(main);
    }
    // A click on the tab, as a user chooses the page.
    void openPage() {
        QTabBar* tabs = main->PageControl1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {},
                          tabs->tabRect(main->PageControl1->indexOf(page)).center());
    }
    bool settled() const {
        return QTest::qWaitFor([] { return runningBackgroundWork() == 0; }, 30000);
    }
    QStringList column(int c) const {
        QStringList texts;
        for (int r = 0; r < page->statusView->rowCount(); ++r)
            texts << page->statusView->item(r, c)->text();
        return texts;
    }
    QList<QColor> stateColours() const {
        QList<QColor> colours;
        for (int r = 0; r < page->statusView->rowCount(); ++r)
            colours << page->statusView->item(r, 0)->background().color();
        return colours;
    }
};

} // namespace

class TestStatusPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setupWindowProgram(*qApp, Tfrmgiris::icon()); }

    void pageAsAUserSeesIt() {
        Program p;
        QVERIFY(p.start());
        // Never checked: the rows are there at once, each in the colour of "hata".
        p.openPage();
        QCOMPARE(p.main->PageControl1->currentWidget(), p.page);
        QCOMPARE(p.column(1), (QStringList{"A Açık", "B Kapalı"}));
        QCOMPARE(p.column(0), (QStringList{"hata", "hata"}));
        QVERIFY(p.page->checkedLabel->text().contains("henüz denetlenmedi"));

        // "Yenile": checked in the background; the window answers meanwhile.
        QTest::mouseClick(p.page->Yenile, Qt::LeftButton);
        QVERIFY(!p.page->Yenile->isEnabled());
        QVERIFY(p.settled());
        QVERIFY(p.page->Yenile->isEnabled());
        QCOMPARE(p.column(0), (QStringList{"uyarı", "hata"}));
        QCOMPARE(p.stateColours(),
                 (QList<QColor>{TerminalStatusPage::stateColour(StatusState::Warning),
                                TerminalStatusPage::stateColour(StatusState::Error)}));
        QCOMPARE(p.column(2), (QStringList{"SV-ACIK", "?"}));
        QCOMPARE(p.column(12).first(), QStringLiteral("hiç aktarılmadı"));
        QVERIFY2(p.column(12).last().startsWith("Terminal bağlantıyı reddetti"),
                 qPrintable(p.column(12).last()));
        QCOMPARE(p.column(11).first(), QStringLiteral("26"));
        QVERIFY(p.page->checkedLabel->text().startsWith("Son denetim: "));

        // A collection from all terminals: the page, on show, checks again; what was delivered
        // no longer waits, and the chart of the terminal shows its punches per day.
        p.main->BitBtn11->click();
        QVERIFY(p.settled());
        QCOMPARE(p.column(0), (QStringList{"tamam", "hata"}));
        QCOMPARE(p.stateColours().first(), QColor(0xc8, 0xe6, 0xc9));
        QCOMPARE(p.column(11).first(), QStringLiteral("0"));
        QVERIFY2(p.column(12).last().contains("son aktarım başarısız"),
                 qPrintable(p.column(12).last()));
        QTest::mouseClick(
            p.page->statusView->viewport(), Qt::LeftButton, {},
            p.page->statusView->visualItemRect(p.page->statusView->item(0, 1)).center());
        QCOMPARE(p.page->statusView->currentRow(), 0);
        QChart* chart = p.page->chartView->chart();
        QVERIFY(chart->title().startsWith("A Açık"));
        const auto* series = qobject_cast<QStackedBarSeries*>(chart->series().value(0));
        QVERIFY(series);
        const QList<QBarSet*> sets = series->barSets();
        QCOMPARE(sets.size(), 2);
        QCOMPARE(sets.at(0)->count(), TerminalStatusPage::ChartDays);
        qreal punches = 0;
        for (int i = 0; i < sets.at(0)->count(); ++i)
            punches += sets.at(0)->at(i);
        QCOMPARE(punches, 26.0);
        const int silent = static_cast<int>(
            QDate::currentDate().addDays(1 - TerminalStatusPage::ChartDays).daysTo(silentDay()));
        QCOMPARE(sets.at(0)->at(silent), 0.0);
        QVERIFY(sets.at(1)->at(silent) > 0);
        QCOMPARE(p.page->missingLabel->text(),
                 "Kayıtsız iş günleri: " + silentDay().toString("dd.MM.yyyy"));
        const auto* days = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
        QVERIFY(days);
        QCOMPARE(days->count(), TerminalStatusPage::ChartDays);
        QCOMPARE(days->at(TerminalStatusPage::ChartDays - 1),
                 QString::number(QDate::currentDate().day()));
    }

    // Thirty days over February bring day numbers twice; each day keeps a bar and a label.
    void dayLabelsOverFebruary() {
        QList<QDate> days;
        for (QDate d(2027, 2, 1); d <= QDate(2027, 3, 2); d = d.addDays(1))
            days << d;
        const QStringList labels = TerminalStatusPage::dayLabels(days);
        QCOMPARE(labels.size(), 30);
        QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), 30);
        QCOMPARE(labels.first(), QStringLiteral("1"));
        QCOMPARE(labels.at(27), QStringLiteral("28"));
        QCOMPARE(labels.at(29).trimmed().left(1), QStringLiteral("2"));
    }

    // Log.db that takes nothing: the check still shows what it found, and a real box says why
    // the page will not have it next time.
    void logThatTakesNothing() {
        Program p;
        QVERIFY(p.start());
        p.openPage();
        QVERIFY(QFile::rename(p.store.path("Log.db"), p.store.path("Log.db.kenarda")));
        QVERIFY(QDir(p.store.path("")).mkdir("Log.db"));
        QTest::mouseClick(p.page->Yenile, Qt::LeftButton);
        QVERIFY(p.answerer.waitForAnswered(1, 30000));
        QVERIFY(p.settled());
        QCOMPARE(p.answerer.seen().size(), 1);
        QVERIFY2(p.answerer.seen().first().startsWith(
                     "UYARI: Terminallerin durumu Log.db dosyasına yazılamadı: "),
                 qPrintable(p.answerer.seen().first()));
        QCOMPARE(p.column(0), (QStringList{"uyarı", "hata"}));
        QVERIFY(p.main->isVisible());
    }
};

QTEST_MAIN(TestStatusPage)
#include "test_status_page.moc"
