// The window's download and collection buttons, driven as a user would.

#include "collection_fixture.h"
#include "run_log.h"
#include "scripted_prompt.h"
#include "tfrmdm.h"
#include "tfrmgiris.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using namespace fixture;

// Each slot builds its own emulated terminals, store folder, data module and window, so no state
// carries from one test to the next; ScriptedPrompt collects the texts of the prompts the window
// shows, and the tests compare them.
class TestDownloadWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A download from one terminal through an opened session, with both boxes ticked: the records
    // reach Memo4 and veri.txt, and the terminal is left with none.
    void verileriAktar() {
        EmulatorProcess terminal;
        QVERIFY(terminal.start(stateWith(
            {record("123", "2011-03-05 08:30:05"), record("124", "2011-03-05 08:31:00")})));
        Store store;
        const TerminalRecord row = store.ethernet("A", "127.0.0.1", terminal.port());
        TfrmDM dm(store.folder());
        ScriptedPrompt prompt;
        Tfrmgiris window(dm, prompt, store.folder());
        QVERIFY(OpenSession(window.session(), row));
        window.setDeviceButtonsEnabled(true); // as "BAGLAN" leaves them
        window.CheckBox3->setChecked(true);   // ticked, not saved: already in force
        window.CheckBox2->setChecked(true);
        window.BitBtn5Click();
        // BitBtn5 is disabled as soon as the download starts and enabled again only when it ends,
        // so its state shows whether the run is over; 30 s bounds a run that hangs.
        QVERIFY(!window.BitBtn5->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window.BitBtn5->isEnabled(), 30000);
        // The busy cursor set for the download must be gone once it finishes.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(prompt.texts(), QStringList{"cihazdan veriler alındı"});
        // The enrollment number is zero-padded to ten digits, so "123" becomes "0000000123",
        // followed by the date and time as the terminal gave them.
        const QStringList lines{"001,0000000123,0,2011-03-05 08:30:05",
                                "001,0000000124,0,2011-03-05 08:31:00"};
        QTRY_COMPARE(window.Memo4->toPlainText(), lines.join('\n'));
        QCOMPARE(fileLines(store.path("veri.txt")), lines);
        QCOMPARE(recordsLeft(terminal), 0);
    }

    // The bulk collection over every terminal in the store: A is given port 1, so it fails; B,
    // second in the grid, answers with one record.
    void baglanipVerileriAktar() {
        EmulatorProcess terminal;
        QVERIFY(terminal.start(stateWith({record("123", "2011-03-05 08:30:05")})));
        Store store;
        store.ethernet("A", "127.0.0.2", 1);
        store.ethernet("B", "127.0.0.1", terminal.port());
        TfrmDM dm(store.folder());
        ScriptedPrompt prompt;
        Tfrmgiris window(dm, prompt, store.folder());
        window.FormCreate();
        window.BitBtn11Click();
        QVERIFY(!window.BitBtn11->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window.BitBtn11->isEnabled(), 30000);
        QVERIFY(prompt.texts().isEmpty()); // no message boxes in a bulk run
        // In a bulk run a terminal that cannot be reached is reported in Memo3, not in a prompt.
        QTRY_COMPARE(window.Memo3->toPlainText(),
                     QStringLiteral("127.0.0.2 Bağlantı Kurulamadı..."));
        // This collection uses another line format than the single download: the enrollment is
        // padded to five digits ("123" gives "00123"), the date is dd.MM.yyyy, and two blanks come
        // before the address.
        QCOMPARE(fileLines(store.path("veri.txt")),
                 QStringList{"00123 05.03.2011 08:30:05 01 00  127.0.0.1"});
        // The grid followed the run to its last row; the status bar is empty once it ended.
        QCOMPARE(window.DBGrid1->currentIndex().row(), 1);
        QCOMPARE(window.statusLabel->text(), QString());
        QVERIFY(window.BitBtn4->isEnabled());
    }

    // "işlemi iptal et" pressed during the first of three terminals: the run is stopped between
    // terminals, after the second (whose turn has begun when the press is seen); the third is
    // left as it is and the buttons come free.
    void cancelStopsTheBulkRunBetweenTerminals() {
        QJsonObject slow = stateWith({record("123", "2011-03-05 08:30:05")});
        // The 400 ms delay keeps A's turn long enough for the cancel press to land while A is
        // still running.
        slow["faults"] = QJsonObject{{"delay_ms", 400}};
        EmulatorProcess terminals[3];
        QVERIFY(terminals[0].start(slow));
        QVERIFY(terminals[1].start(stateWith({record("124", "2011-03-05 08:31:00")})));
        QVERIFY(terminals[2].start(stateWith({record("555", "2011-03-05 09:00:00")})));
        Store store;
        for (const char* name : {"A", "B", "C"})
            store.ethernet(name, "127.0.0.1", terminals[name[0] - 'A'].port());
        TfrmDM dm(store.folder());
        ScriptedPrompt prompt;
        Tfrmgiris window(dm, prompt, store.folder());
        window.FormCreate();
        window.BitBtn11->click();
        // The status bar reads position/count followed by the terminal name.
        QTRY_COMPARE(window.statusLabel->text(), QStringLiteral("1/3: A"));
        QVERIFY(window.BitBtn13->isEnabled());
        window.BitBtn13->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.BitBtn11->isEnabled(), 30000);
        QCOMPARE(window.statusLabel->text(), QString());
        QCOMPARE(fileLines(store.path("veri.txt")),
                 (QStringList{"00123 05.03.2011 08:30:05 01 00  127.0.0.1",
                              "00124 05.03.2011 08:31:00 01 00  127.0.0.1"}));
        // The run stopped before C's turn, so its one record is still there.
        QCOMPARE(recordsLeft(terminals[2]), 1);
        QVERIFY(prompt.texts().isEmpty());
        QVERIFY(window.BitBtn4->isEnabled());
    }

    // "Yalnız yeni kayıtları aktar" saved with the other options and in force at once; each run
    // shows in "Son aktarımlar", newest first.
    void newRecordsOnlyAndTheRunLog() {
        EmulatorProcess terminal;
        QVERIFY(terminal.start(stateWith({record("123", "2011-03-05 08:30:05")})));
        Store store;
        store.ethernet("B", "127.0.0.1", terminal.port());
        TfrmDM dm(store.folder());
        ScriptedPrompt prompt;
        Tfrmgiris window(dm, prompt, store.folder());
        window.FormCreate();
        QVERIFY(!window.CheckBox4->isChecked());
        QCOMPARE(window.CheckBox4->text(), QStringLiteral("Yalnız yeni kayıtları aktar"));
        window.CheckBox4->setChecked(true);
        // Button2 saves the options; the settings file read back shows yeniKayit stored as true.
        window.Button2->click();
        QCOMPARE(readOptions(settingsFilePath(store.folder())).yeniKayit, true);
        // Two runs against the same single record: with only new records taken, the second run
        // appends nothing.
        for (int run = 0; run < 2; ++run) {
            window.BitBtn11Click();
            QTRY_VERIFY_WITH_TIMEOUT(window.BitBtn11->isEnabled(), 30000);
        }
        QCOMPARE(fileLines(store.path("veri.txt")),
                 QStringList{"00123 05.03.2011 08:30:05 01 00  127.0.0.1"});
        window.PageControl1->setCurrentWidget(window.runLogPage);
        // Newest first: row 0 is the second run with 0 lines appended, and row 1 is the first run
        // with 1.
        QCOMPARE(window.runLogView->rowCount(), 2);
        QCOMPARE(window.runLogView->item(0, 2)->text(), QStringLiteral("B"));
        QCOMPARE(window.runLogView->item(0, 4)->text(), QStringLiteral("0"));
        QCOMPARE(window.runLogView->item(1, 4)->text(), QStringLiteral("1"));
        QCOMPARE(window.runLogView->item(1, 6)->text(), RunLog::done());
        QCOMPARE(window.runLogView->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(prompt.texts().isEmpty());
    }
};

// QTEST_MAIN creates a QApplication, which the window's widgets need.
QTEST_MAIN(TestDownloadWindow)
#include "test_download_window.moc"
