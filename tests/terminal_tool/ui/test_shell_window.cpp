// The main window's start-up, options and list buttons, the terminal editor and the connect
// button, driven through their handlers with a scripted prompt.

#include "emulator_process.h"
#include "scripted_prompt.h"
#include "terminal_registry.h"
#include "test_files.h"
#include "window_set.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

using Kind = ScriptedPrompt::Kind;

// Builds a terminal row whose values all differ from the editor's fresh defaults (number 7 rather
// than 1, port 4370 rather than 5005, baud 19200 rather than 9600, password 1234 rather than 0). A
// test can then tell a value carried over from a row apart from one the editor reset.
TerminalRecord terminal(const QString& name, const QString& tip = QStringLiteral("ethernet")) {
    TerminalRecord t;
    t.name = name;
    t.terminalNo = QStringLiteral("7");
    t.tip = tip;
    t.comPort = QStringLiteral("3");
    t.comBaud = QStringLiteral("19200");
    t.ip = QStringLiteral("10.1.1.9");
    t.netPort = QStringLiteral("4370");
    t.password = QStringLiteral("1234");
    return t;
}

// One program folder with the windows and their data module, as the program makes them.
struct Shell {
    // The temporary folder must be declared before folder, which is built from its path. Members
    // are initialised in declaration order, so swapping the two would read the path of a directory
    // that does not exist yet.
    QTemporaryDir dir;
    QString folder = dir.path() + QLatin1Char('/');
    // Records every warning, question, message and error the windows raise, with its kind and
    // caption. Its confirm answers are set beforehand with answerConfirm.
    ScriptedPrompt prompt{Tfrmgiris::title()};
    std::unique_ptr<WindowSet> set;
    // These point into set and stay null until start() runs. Every helper that reads them must be
    // called after start().
    TfrmDM* dm = nullptr;
    Tfrmgiris* main = nullptr;
    Tfrmyeni* editor = nullptr;
    // Counts how often the editor's modalHook ran, that is, how often a button got as far as
    // showing the editor.
    int editorShown = 0;

    // QVERIFY2 inside a void helper leaves only the helper on failure. The failure is still
    // recorded for the test, with the registry's error text as the message.
    void createStore() {
        QString error;
        QVERIFY2(TerminalRegistry::createStore(folder, &error), qPrintable(error));
    }
    // Needs createStore() first. Each row goes through the registry's own insert, so ids and
    // columns are those the program writes.
    void seed(const QList<TerminalRecord>& rows) {
        TerminalRegistry registry(folder + QStringLiteral("Data.db"));
        for (const TerminalRecord& row : rows)
            registry.insert(row);
    }
    // Building the window set is the program's start-up. Missing files, options and the first grid
    // load are all handled here, so prompt entries are read right after this call.
    void start() {
        set = std::make_unique<WindowSet>(folder, prompt);
        dm = &set->dm;
        main = &set->main;
        editor = &set->editor;
        // The default hook only counts, so a button that opens the editor without a withEditor
        // call still shows in editorShown.
        editor->modalHook = [this](Tfrmyeni&) { ++editorShown; };
    }
    // Opens the editor with the button and runs act while it is shown.
    void withEditor(QPushButton* button, const std::function<void(Tfrmyeni&)>& act) {
        // act runs from the hook, so it sees the editor in the state its opener left it in. Its
        // checks run inside the same test function, which keeps QFETCH and QTEST usable there.
        editor->modalHook = [this, act](Tfrmyeni& e) {
            ++editorShown;
            act(e);
        };
        // If the button decides not to open the editor (for example on an empty list), act never
        // runs and its checks are silently skipped.
        button->click();
        // Restoring the counting hook keeps act from running again on a later open by another
        // button.
        editor->modalHook = [this](Tfrmyeni&) { ++editorShown; };
    }
    // Reads the grid's model row by row, so the result is in the order the window shows, after its
    // sorting.
    QStringList names() const {
        QStringList result;
        for (int row = 0; row < dm->qrycihaz->rowCount(); ++row)
            result << terminalFromRecord(dm->qrycihaz->record(row)).name;
        return result;
    }
    // The name of the row the main window treats as selected, not of the model's first row.
    QString current() const { return main->selectedTerminal().name; }
    QList<TerminalRecord> stored() const {
        return TerminalRegistry(folder + QStringLiteral("Data.db")).list();
    }
    // Prompt entries as "kind:text" (errors without their database text).
    QStringList shown() const {
        // Errors keep only their kind because their text carries the database's own wording, which
        // the expected lists cannot fix.
        QStringList result;
        for (const ScriptedPrompt::Entry& e : prompt.entries()) {
            switch (e.kind) {
            case Kind::Warning:
                result << QStringLiteral("W:") + e.text;
                break;
            case Kind::Confirm:
                result << QStringLiteral("C:") + e.text;
                break;
            case Kind::Message:
                result << QStringLiteral("M:") + e.text;
                break;
            case Kind::Error:
                result << QStringLiteral("E");
                break;
            // Any other kind becomes "?", so an unexpected entry makes a comparison fail visibly
            // instead of vanishing.
            default:
                result << QStringLiteral("?");
            }
        }
        return result;
    }
};

// An empty choice matches no item: findText returns -1 and the combo is left with no selection.
void choose(Tfrmyeni& e, const QString& choice) {
    e.ComboBox1->setCurrentIndex(e.ComboBox1->findText(choice));
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice. It is
    // emitted here so the editor's handler for a type change runs as it would for the user.
    Q_EMIT e.ComboBox1->activated(e.ComboBox1->currentIndex());
}

} // namespace

// Each slot builds its own Shell with a fresh temporary folder, so no test sees another's store,
// settings or windows.
class TestShellWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every row seeds two terminals and writes Settings.ini, so "rows" shows whether the grid
    // loaded them at all.
    void startup_data() {
        QTest::addColumn<bool>("dataDb");
        QTest::addColumn<bool>("logDb");
        // 4096 bytes of 'x' keep the file present while making it unreadable as a database.
        // Start-up then reports only an error, with no missing-file warning.
        QTest::addColumn<QByteArray>("dataBytes"); // replaces Data.db when not empty
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("rows");
        QTest::newRow("store complete") << true << true << QByteArray() << QStringList() << 2;
        QTest::newRow("no Log.db: message, then normal")
            << true << false << QByteArray() << QStringList{"W:Log dosyası bulunamadı....."} << 2;
        QTest::newRow("no Data.db: message, error, empty grid")
            << false << true << QByteArray() << QStringList{"W:Data dosyası bulunamadı.....", "E"}
            << 0;
        QTest::newRow("neither") << false << false << QByteArray()
                                 << QStringList{"W:Data dosyası bulunamadı.....",
                                                "W:Log dosyası bulunamadı.....", "E"}
                                 << 0;
        QTest::newRow("Data.db not a database: its error ends start-up")
            << true << true << QByteArray(4096, 'x') << QStringList{"E"} << 0;
    }
    void startup() {
        QFETCH(bool, dataDb);
        QFETCH(bool, logDb);
        QFETCH(QByteArray, dataBytes);
        Shell s;
        s.createStore();
        s.seed({terminal("Merkez"), terminal("Depo")});
        // The order matters: the store is seeded first, then damaged or removed, so a missing or
        // broken file is the only difference between rows.
        if (!dataBytes.isEmpty())
            QVERIFY(writeFileBytes(s.folder + "Data.db", dataBytes));
        if (!dataDb)
            QVERIFY(QFile::remove(s.folder + "Data.db"));
        if (!logDb)
            QVERIFY(QFile::remove(s.folder + "Log.db"));
        // Only veriDosya2 is given. The checks below show CheckBox1 follows it and CheckBox2 stays
        // off when its key is absent, even when the data files are missing.
        QVERIFY(writeFileBytes(s.folder + "Settings.ini", "[Options]\r\nveriDosya2=1\r\n"));
        s.start();
        QTEST(s.shown(), "shown");
        for (const ScriptedPrompt::Entry& e : s.prompt.entries()) {
            // Warnings carry the caption "UYARI" and every other kind carries the window title. An
            // error must still carry some text, even though shown() drops it.
            QCOMPARE(e.caption,
                     e.kind == Kind::Warning ? QStringLiteral("UYARI") : Tfrmgiris::title());
            if (e.kind == Kind::Error)
                QVERIFY(!e.text.isEmpty());
        }
        // Two rows when Data.db is intact; zero when it is missing or broken, as the grid then
        // stays empty.
        QTEST(s.dm->qrycihaz->rowCount(), "rows");
        // Start-up never makes a store of its own, and the options are read in any case.
        QCOMPARE(QFile::exists(s.folder + "Data.db"), dataDb);
        QCOMPARE(QFile::exists(s.folder + "Log.db"), logDb);
        // The options are read even when start-up met a missing or broken store.
        QVERIFY(s.main->CheckBox1->isChecked());
        QVERIFY(!s.main->CheckBox2->isChecked());
        QCOMPARE(s.main->BitBtn1->isEnabled(), true);
    }

    // A complete store with three types of row and no settings file: the window's resting state
    // before any connect.
    void startupState() {
        Shell s;
        s.createStore();
        s.seed({terminal("Merkez"), terminal("Ankara", "com"), terminal("Depo", "usb")});
        s.start();
        Tfrmgiris& w = *s.main;
        QCOMPARE(w.windowTitle(), QStringLiteral("Selvano (R Serisi) v1.0.2 [Quenvar]"));
        QCOMPARE(w.PageControl1->currentIndex(), 0);
        QCOMPARE(w.PageControl1->tabText(0), QStringLiteral("Standart Veri Aktarımı"));
        QCOMPARE(w.PageControl1->tabText(1), QStringLiteral("Toplu Veri Aktarımı"));
        // It grows and shrinks with the screen (its fit is checked by the layout test).
        QVERIFY(w.minimumSize() != w.maximumSize());
        // The device buttons stay off until a connection is made; connectAndDisconnect checks they
        // turn on.
        for (QPushButton* b : {w.BitBtn5, w.BitBtn6, w.BitBtn7, w.BitBtn8, w.BitBtn9, w.BitBtn10})
            QVERIFY2(!b->isEnabled(), qPrintable(b->text()));
        for (QPushButton* b : {w.BitBtn1, w.BitBtn2, w.BitBtn3, w.BitBtn4, w.BitBtn11, w.Button3})
            QVERIFY2(b->isEnabled(), qPrintable(b->text()));
        // The connect button's label doubles as its state: "BAGLAN" until connected,
        // "BAGLANTI_KES" afterwards.
        QCOMPARE(w.BitBtn4->text(), QStringLiteral("BAGLAN"));
        for (QPlainTextEdit* m : {w.Memo3, w.Memo4}) {
            QVERIFY(m->isReadOnly());
            QCOMPARE(m->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QCOMPARE(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        }
        // The grid's popup menu holds a single action.
        QCOMPARE(w.PopupMenu1->actions().size(), 1);
        QCOMPARE(w.PopupMenu1->actions().first()->text(),
                 QStringLiteral("Terminalde Tanımlı Tüm Parmakizlerini Sil"));
        QCOMPARE(w.folderLabel->text(), s.folder);

        // The grid: Terminal, Tip, IP in this order, sorted by name, on its first row.
        QStringList titles;
        // Walking visual positions and skipping hidden sections gives the titles as the user sees
        // them, whatever order the model's columns have.
        QHeaderView* header = w.DBGrid1->horizontalHeader();
        // A logical index is the model column; a visual one is the place on screen.
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical))
                titles << s.dm->qrycihaz->headerData(logical, Qt::Horizontal).toString();
        }
        QCOMPARE(titles, (QStringList{"Terminal", "Tip", "IP"}));
        QCOMPARE(s.names(), (QStringList{"Ankara", "Depo", "Merkez"}));
        // With three rows sorted by name, start-up selects the first one, Ankara, and not the
        // first one seeded.
        QCOMPARE(s.current(), QStringLiteral("Ankara"));
        QCOMPARE(w.DBGrid1->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(w.DBGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(s.prompt.entries().isEmpty());
    }

    // The list in the order a Turkish reader expects, not by the names' bytes.
    void listInTurkishOrder() {
        Shell s;
        s.createStore();
        s.seed({terminal("Yemekhane Önü"), terminal("Ölü Terminal"), terminal("İdari Bina"),
                terminal("Işık Kapı"), terminal("Çıkış"), terminal("Cadde")});
        s.start();
        QCOMPARE(s.names(), (QStringList{"Cadde", "Çıkış", "Işık Kapı", "İdari Bina",
                                         "Ölü Terminal", "Yemekhane Önü"}));
        QCOMPARE(s.current(), QStringLiteral("Cadde"));
    }

    // The settings file also holds other sections, a comment line, CRLF line ends and a non-ASCII
    // byte. Saving must rewrite only the three option values and leave every other byte as it was.
    void saveOptionsKeepsTheRestOfTheFile() {
        Shell s;
        s.createStore();
        // veriSil=yes is read as unchecked (CheckBox2 off below). An empty dorvak is also read as
        // unchecked.
        const QByteArray before = "; PDKS ayarlari\r\n[Login]\r\nServer=10.1.1.1\r\nDatabase=\xDE"
                                  "ube\r\n\r\n[Options]\r\nveriDosya2=1\r\nveriSil=yes\r\n"
                                  "dorvak=\r\n\r\n[MySql]\r\nUser=pdks\r\nPort=3306\r\n";
        QVERIFY(writeFileBytes(s.folder + "Settings.ini", before));
        s.start();
        QVERIFY(s.main->CheckBox1->isChecked());
        QVERIFY(!s.main->CheckBox2->isChecked());
        QVERIFY(!s.main->CheckBox3->isChecked());
        s.main->CheckBox1->setChecked(false);
        s.main->CheckBox3->setChecked(true);
        s.main->Button2->click();
        // Only the three values change: veriDosya2 1→0 from CheckBox1, veriSil yes→0 from
        // CheckBox2, dorvak empty→1 from CheckBox3. Key order, line ends and the other sections
        // stay put.
        QByteArray after = before;
        after.replace("veriDosya2=1\r\nveriSil=yes\r\ndorvak=\r\n",
                      "veriDosya2=0\r\nveriSil=0\r\ndorvak=1\r\n");
        // The comparison is byte for byte, so any change in encoding or line ends would fail it.
        QCOMPARE(readFileBytes(s.folder + "Settings.ini"), after);
        QVERIFY(s.prompt.entries().isEmpty());
    }

    void saveOptionsNotWritableShowsTheError() {
        Shell s;
        s.createStore();
        s.start();
        // The program folder is gone: the file cannot be written.
        QVERIFY(s.dir.remove());
        // The failed write shows one error. Its text starts with the file's full path and an
        // opening bracket, followed by the reason.
        s.main->Button2->click();
        QCOMPARE(s.prompt.texts(Kind::Error).size(), 1);
        QVERIFY2(s.prompt.texts(Kind::Error)
                     .first()
                     .startsWith("Ayarlar dosyası yazılamadı: " + s.folder + "Settings.ini ("),
                 qPrintable(s.prompt.texts(Kind::Error).first()));
        // A failed save leaves no file behind, not even an empty one.
        QVERIFY(!QFile::exists(s.folder + "Settings.ini"));
    }

    // Before any open, the editor has no type chosen and its password box holds a value of its
    // own. Ekle replaces all of it with the defaults for a new terminal.
    void ekleOnAFreshStart() {
        Shell s;
        s.createStore();
        s.start();
        // The editor's title is the same for adding and for changing.
        QCOMPARE(s.editor->windowTitle(), QStringLiteral("Terminal Ekle-Değiştir"));
        QCOMPARE(s.editor->ComboBox1->currentIndex(), -1);
        QCOMPARE(s.editor->passwordEdit->text(), QStringLiteral("731586"));
        // In "yeni" mode the type is tcp/ip, so only the TCP group (GroupBox2) shows. The COM
        // boxes are still filled with their defaults.
        s.withEditor(s.main->BitBtn1, [](Tfrmyeni& e) {
            QCOMPARE(e.mode, QStringLiteral("yeni"));
            QCOMPARE(e.nameEdit->text(), QString());
            QCOMPARE(e.numberEdit->text(), QStringLiteral("1"));
            QCOMPARE(e.ComboBox1->currentText(), QStringLiteral("tcp/ip"));
            QVERIFY(!e.GroupBox1->isVisible());
            QVERIFY(e.GroupBox2->isVisible());
            QCOMPARE(e.ipEdit->text(), QStringLiteral("192.168.0.100"));
            QCOMPARE(e.tcpPortEdit->text(), QStringLiteral("5005"));
            QCOMPARE(e.passwordEdit->text(), QStringLiteral("0"));
            QCOMPARE(e.comPortEdit->text(), QStringLiteral("1"));
            QCOMPARE(e.baudEdit->text(), QStringLiteral("9600"));
            QVERIFY(!e.ComboBox1->isEditable());
        });
        QCOMPARE(s.editorShown, 1);
    }

    // Opens Degistir on a COM row and closes it with Kapat. Ekle then keeps that row's number,
    // address, ports and baud, but clears the name, sets the password to 0 and chooses tcp/ip.
    void ekleAfterDegistirKeepsTheTerminalsSettings() {
        Shell s;
        s.createStore();
        s.seed({terminal("Merkez", "com")});
        s.start();
        // Button1 is Kapat, which closes without storing (see kapatStoresNothing).
        s.withEditor(s.main->BitBtn2, [](Tfrmyeni& e) { e.Button1->click(); });
        s.withEditor(s.main->BitBtn1, [](Tfrmyeni& e) {
            QCOMPARE(e.nameEdit->text(), QString());
            QCOMPARE(e.passwordEdit->text(), QStringLiteral("0"));
            QCOMPARE(e.numberEdit->text(), QStringLiteral("7"));
            QCOMPARE(e.ipEdit->text(), QStringLiteral("10.1.1.9"));
            QCOMPARE(e.tcpPortEdit->text(), QStringLiteral("4370"));
            QCOMPARE(e.comPortEdit->text(), QStringLiteral("3"));
            QCOMPARE(e.baudEdit->text(), QStringLiteral("19200"));
            QCOMPARE(e.ComboBox1->currentText(), QStringLiteral("tcp/ip"));
        });
        // Neither open stored a row; the seeded one is still the only one.
        QCOMPARE(s.stored().size(), 1);
    }

    // Stored tips map to editor choices: com→comport, ethernet→tcp/ip, usb→usb. Any other tip
    // leaves the combo where the last use put it.
    void degistirChoosesByTip_data() {
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("comBox");
        QTest::addColumn<bool>("tcpBox");
        QTest::newRow("com") << "com"
                             << "comport" << true << false;
        QTest::newRow("ethernet") << "ethernet"
                                  << "tcp/ip" << false << true;
        QTest::newRow("usb") << "usb"
                             << "usb" << false << false;
        // Any other spelling keeps the choice the last use left ("usb" below).
        QTest::newRow("Ethernet with a capital") << "Ethernet"
                                                 << "usb" << false << false;
        // An empty tip matches none of the three, like the capitalised one.
        QTest::newRow("empty") << ""
                               << "usb" << false << false;
    }
    void degistirChoosesByTip() {
        QFETCH(QString, tip);
        Shell s;
        s.createStore();
        s.seed({terminal("Merkez", tip)});
        s.start();
        // Choosing usb in Ekle first makes a carried-over choice visible: an unknown tip then
        // shows "usb" rather than the Ekle default.
        s.withEditor(s.main->BitBtn1, [](Tfrmyeni& e) { choose(e, "usb"); });
        // Degistir works in "guncelle" mode and fills name and password from the selected row.
        s.withEditor(s.main->BitBtn2, [](Tfrmyeni& e) {
            QCOMPARE(e.mode, QStringLiteral("guncelle"));
            QTEST(e.ComboBox1->currentText(), "choice");
            QTEST(e.GroupBox1->isVisible(), "comBox");
            QTEST(e.GroupBox2->isVisible(), "tcpBox");
            QCOMPARE(e.nameEdit->text(), QStringLiteral("Merkez"));
            QCOMPARE(e.passwordEdit->text(), QStringLiteral("1234"));
        });
    }

    // Switching to comport keeps the row's password (1234 here). tcp/ip and usb both reset it to 0
    // and show their own group, or none for usb.
    void switchingTypeSetsPassword_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("comBox");
        QTest::addColumn<bool>("tcpBox");
        QTest::newRow("comport leaves it") << "comport"
                                           << "1234" << true << false;
        QTest::newRow("tcp/ip sets 0") << "tcp/ip"
                                       << "0" << false << true;
        QTest::newRow("usb sets 0") << "usb"
                                    << "0" << false << false;
    }
    // One open per data row; the row is a COM terminal, so comport is a switch to the same type.
    void switchingTypeSetsPassword() {
        Shell s;
        s.createStore();
        s.seed({terminal("Merkez", "com")});
        s.start();
        s.withEditor(s.main->BitBtn2, [](Tfrmyeni& e) {
            // QFETCH works inside the lambda because withEditor calls it while the test function
            // for this data row is still running.
            QFETCH(QString, choice);
            choose(e, choice);
            QTEST(e.passwordEdit->text(), "password");
            QTEST(e.GroupBox1->isVisible(), "comBox");
            QTEST(e.GroupBox2->isVisible(), "tcpBox");
        });
    }

    // A USB terminal is saved and reopened. Saving closes the editor, and the stored row keeps tip
    // "usb" and password 0.
    void usbRoundTrip() {
        Shell s;
        s.createStore();
        s.start();
        s.withEditor(s.main->BitBtn1, [](Tfrmyeni& e) {
            e.nameEdit->setText("Kapı");
            choose(e, "usb");
            // BitBtn2 is the editor's save button; after a save it hides.
            e.BitBtn2->click();
            QVERIFY(!e.isVisible());
        });
        QCOMPARE(s.stored().size(), 1);
        QCOMPARE(s.stored().first().tip, QStringLiteral("usb"));
        QCOMPARE(s.stored().first().password, QStringLiteral("0"));
        // Reopening a usb row hides both the COM and the TCP groups.
        s.withEditor(s.main->BitBtn2, [](Tfrmyeni& e) {
            QCOMPARE(e.ComboBox1->currentText(), QStringLiteral("usb"));
            QVERIFY(!e.GroupBox1->isVisible());
            QVERIFY(!e.GroupBox2->isVisible());
        });
        QVERIFY(s.prompt.entries().isEmpty());
    }

    // The "Ethernet" tip maps to no choice, yet saving keeps it unchanged in the store. The number
    // " 9 " is stored trimmed as "9".
    void updateWithoutAKnownTipKeepsIt() {
        Shell s;
        s.createStore();
        s.seed({terminal("Merkez", "Ethernet")});
        s.start();
        // Only the number changes; the combo still shows whatever type it showed last.
        s.withEditor(s.main->BitBtn2, [](Tfrmyeni& e) {
            e.numberEdit->setText(" 9 ");
            e.BitBtn2->click();
        });
        // The save writes back the stored tip, not a spelling taken from the combo.
        QCOMPARE(s.stored().first().tip, QStringLiteral("Ethernet"));
        QCOMPARE(s.stored().first().terminalNo, QStringLiteral("9"));
    }

    // An empty name gives a warning with focus moved to the name box. A number that is not a whole
    // number gives an error. In both cases the editor stays open and nothing is written.
    void saveRefusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty name") << ""
                                    << "1" << QStringList{"W:Terminal Adını Giriniz."};
        QTest::newRow("number not a whole number") << "Depo"
                                                   << "bir" << QStringList{"E"};
    }
    void saveRefusals() {
        QFETCH(QString, name);
        QFETCH(QString, number);
        Shell s;
        s.createStore();
        s.seed({terminal("Merkez")});
        s.start();
        // Both Ekle and Degistir must refuse the same input, so the seeded row must come through
        // unchanged after each.
        for (QPushButton* button : {s.main->BitBtn1, s.main->BitBtn2}) {
            // Clearing before each pass makes "shown" describe one pass. The caption check after
            // the loop therefore sees the Degistir pass.
            s.prompt.clear();
            s.withEditor(button, [&](Tfrmyeni& e) {
                e.nameEdit->setText(name);
                e.numberEdit->setText(number);
                e.BitBtn2->click();
                QVERIFY(e.isVisible());
                // Focus goes to the name box only for the empty-name refusal.
                if (name.isEmpty())
                    QCOMPARE(e.focusWidget(), e.nameEdit);
            });
            QTEST(s.shown(), "shown");
            QCOMPARE(s.stored().size(), 1);
            QCOMPARE(s.stored().first().name, QStringLiteral("Merkez"));
            QCOMPARE(s.stored().first().terminalNo, QStringLiteral("7"));
        }
        // An empty-name refusal is a warning captioned "UYARI"; a bad number is an error under the
        // window title.
        QCOMPARE(s.prompt.entries().first().caption,
                 name.isEmpty() ? QStringLiteral("UYARI") : Tfrmgiris::title());
    }

    // After a change the selection follows the saved row to its new sorted place. After an insert
    // or a delete it goes back to the first row.
    void gridPositionAfterSaveInsertDelete() {
        Shell s;
        s.createStore();
        s.seed({terminal("Ankara"), terminal("Bursa"), terminal("Ceyhan")});
        s.start();
        // Row 2 is Ceyhan, which Degistir renames to Bolu. Bolu then sorts into row 1 and stays
        // selected.
        s.main->selectTerminalRow(2);
        s.withEditor(s.main->BitBtn2, [](Tfrmyeni& e) {
            e.nameEdit->setText("Bolu");
            e.BitBtn2->click();
        });
        QCOMPARE(s.names(), (QStringList{"Ankara", "Bolu", "Bursa"}));
        QCOMPARE(s.current(), QStringLiteral("Bolu"));

        s.main->selectTerminalRow(2);
        // An insert made while row 2 is selected: the new Zonguldak sorts last, but the selection
        // moves to Ankara.
        s.withEditor(s.main->BitBtn1, [](Tfrmyeni& e) {
            e.nameEdit->setText("Zonguldak");
            e.BitBtn2->click();
        });
        QCOMPARE(s.names(), (QStringList{"Ankara", "Bolu", "Bursa", "Zonguldak"}));
        QCOMPARE(s.current(), QStringLiteral("Ankara"));

        // Row 3 is Zonguldak; the confirm is answered yes before the click.
        s.main->selectTerminalRow(3);
        s.prompt.answerConfirm(true);
        s.main->BitBtn3->click();
        QCOMPARE(s.shown(), QStringList{"C:Seçili kaydı Silmek İstiyor musunuz...?"});
        QCOMPARE(s.prompt.entries().first().caption, QStringLiteral("UYARI"));
        QCOMPARE(s.names(), (QStringList{"Ankara", "Bolu", "Bursa"}));
        QCOMPARE(s.current(), QStringLiteral("Ankara"));
    }

    // A "no" answer leaves the store and the selected row (Bursa, row 1) as they were.
    void deleteAnsweredNoChangesNothing() {
        Shell s;
        s.createStore();
        s.seed({terminal("Ankara"), terminal("Bursa")});
        s.start();
        s.main->selectTerminalRow(1);
        s.prompt.answerConfirm(false);
        s.main->BitBtn3->click();
        QCOMPARE(s.shown(), QStringList{"C:Seçili kaydı Silmek İstiyor musunuz...?"});
        QCOMPARE(s.stored().size(), 2);
        QCOMPARE(s.current(), QStringLiteral("Bursa"));
    }

    // Deleting the row behind the window's back leaves the grid showing stale data until it is
    // requeried.
    void rowGoneFromTheTable() {
        Shell s;
        s.createStore();
        s.seed({terminal("Merkez")});
        s.start();
        // The id is taken from the window's selection, so exactly the row the window holds is
        // deleted.
        const QString id = s.main->selectedTerminal().id;
        TerminalRegistry(s.folder + "Data.db").remove(id);
        // The change shows the boxes' last contents; saving says the row is gone.
        s.withEditor(s.main->BitBtn2, [](Tfrmyeni& e) {
            QCOMPARE(e.nameEdit->text(), QStringLiteral("Terminal"));
            e.BitBtn2->click();
            QVERIFY(e.isVisible());
        });
        // Saving over the vanished row gives one error, keeps the editor open and adds no row.
        QCOMPARE(s.shown(), QStringList{"E"});
        QVERIFY(s.stored().isEmpty());
        // The delete finds nothing and only requeries the list.
        s.prompt.clear();
        // The question is still asked, and "yes" only refreshes the list, which is now empty.
        s.prompt.answerConfirm(true);
        s.main->BitBtn3->click();
        QCOMPARE(s.shown(), QStringList{"C:Seçili kaydı Silmek İstiyor musunuz...?"});
        QVERIFY(s.names().isEmpty());
    }

    // With no rows, Degistir and Sil neither open the editor nor ask anything.
    void emptyListChangeAndDeleteDoNothing() {
        Shell s;
        s.createStore();
        s.start();
        s.main->BitBtn2->click();
        s.main->BitBtn3->click();
        QCOMPARE(s.editorShown, 0);
        QVERIFY(s.prompt.entries().isEmpty());
    }

    // Kapat hides the editor and drops the typed name; nothing is stored.
    void kapatStoresNothing() {
        Shell s;
        s.createStore();
        s.start();
        s.withEditor(s.main->BitBtn1, [](Tfrmyeni& e) {
            e.nameEdit->setText("Depo");
            e.Button1->click();
            QVERIFY(!e.isVisible());
        });
        QVERIFY(s.stored().isEmpty());
    }

    // The row points at a local emulator on its own port. Number 1 and password 0 are used instead
    // of the helper's 7 and 1234.
    void connectAndDisconnect() {
        EmulatorProcess emulator;
        QVERIFY2(emulator.start(), qPrintable(emulator.errorText()));
        Shell s;
        s.createStore();
        TerminalRecord row = terminal("Merkez");
        row.terminalNo = "1";
        row.password = "0";
        row.ip = "127.0.0.1";
        // The port is read only after start, because the emulator's port is only known once it is
        // running.
        row.netPort = QString::number(emulator.port());
        s.seed({row});
        s.start();
        Tfrmgiris& w = *s.main;
        w.BitBtn4->click();
        // The connection completes in the background, so QTRY polls until the label and the button
        // show it done.
        QTRY_COMPARE(w.BitBtn4->text(), QStringLiteral("BAGLANTI_KES"));
        QTRY_VERIFY(w.BitBtn4->isEnabled());
        for (QPushButton* b : {w.BitBtn5, w.BitBtn6, w.BitBtn7, w.BitBtn8, w.BitBtn9, w.BitBtn10})
            QVERIFY(b->isEnabled());
        QCOMPARE(w.session().terminalName(), QStringLiteral("Merkez"));
        QCOMPARE(w.session().sessionIp(), QStringLiteral("127.0.0.1"));
        // Disconnecting is immediate: the label and the disabled buttons are checked without
        // waiting, and the session forgets its address.
        w.BitBtn4->click();
        QCOMPARE(w.BitBtn4->text(), QStringLiteral("BAGLAN"));
        for (QPushButton* b : {w.BitBtn5, w.BitBtn6, w.BitBtn7, w.BitBtn8, w.BitBtn9, w.BitBtn10})
            QVERIFY(!b->isEnabled());
        QCOMPARE(w.session().sessionIp(), QString());
        QVERIFY(s.prompt.entries().isEmpty());
    }

    // The emulator is slowed so the connection is still pending when the window is closed.
    void closingWaitsForTheConnection() {
        EmulatorProcess emulator;
        EmulatorOptions slow;
        // These arguments make the emulator slower to answer, which keeps the connect in progress
        // long enough.
        slow.arguments = {QStringLiteral("--delay"), QStringLiteral("300")};
        QVERIFY2(emulator.start(EmulatorProcess::defaultState(), slow),
                 qPrintable(emulator.errorText()));
        Shell s;
        s.createStore();
        TerminalRecord row = terminal("Merkez");
        row.terminalNo = "1";
        row.password = "0";
        row.ip = "127.0.0.1";
        row.netPort = QString::number(emulator.port());
        s.seed({row});
        s.start();
        s.main->show();
        s.main->BitBtn4->click();
        // close() returns false while the connection is pending: the window refuses to close and
        // stays visible.
        QVERIFY(!s.main->close());
        QVERIFY(s.main->isVisible());
        QTRY_COMPARE(s.main->BitBtn4->text(), QStringLiteral("BAGLANTI_KES"));
        // Once connected, the same close succeeds.
        QVERIFY(s.main->close());
    }

    // A port with nobody behind it gives the "Bağlantı Kurulamadı" message. A non-numeric terminal
    // number fails earlier, with an error.
    void connectFailures_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("nobody listening") << "1" << QStringList{"M:Hata..Bağlantı Kurulamadı...."};
        QTest::newRow("TerminalNo not a whole number") << "abc" << QStringList{"E"};
    }
    void connectFailures() {
        QFETCH(QString, number);
        // A port is borrowed from a local server that is then shut, so no server is behind that
        // port at connect time.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        // The port number is kept after close for the update below.
        closed.close();
        Shell s;
        s.createStore();
        s.seed({terminal("Merkez")});
        {
            // Rows written by older tools may hold anything.
            TerminalRegistry registry(s.folder + "Data.db");
            QSqlQuery q(registry.database());
            // Raw SQL writes values the registry helpers are not used for. Being unquoted, NetPort
            // takes the port as a number; TerminalNo is quoted text. The update touches every row,
            // and only one was seeded.
            QVERIFY(q.exec(QStringLiteral("update Terminal set TerminalNo = '%1', Ip = "
                                          "'127.0.0.1', NetPort = %2")
                               .arg(number)
                               .arg(port)));
        }
        // The registry's block has ended before start() opens the same Data.db.
        s.start();
        Tfrmgiris& w = *s.main;
        w.BitBtn4->click();
        // Exactly one prompt is awaited, then the connect button is usable again. After the
        // failure it still reads "BAGLAN" and the device buttons stay off.
        QTRY_COMPARE(s.prompt.entries().size(), 1);
        QTRY_VERIFY(w.BitBtn4->isEnabled());
        QTEST(s.shown(), "shown");
        QCOMPARE(w.BitBtn4->text(), QStringLiteral("BAGLAN"));
        for (QPushButton* b : {w.BitBtn5, w.BitBtn6, w.BitBtn7, w.BitBtn8, w.BitBtn9, w.BitBtn10})
            QVERIFY(!b->isEnabled());
    }
};

// QTEST_MAIN makes a QApplication, since the widgets header is included, and runs each private
// slot once per _data row. The moc include is needed because the Q_OBJECT class lives in this
// .cpp.
QTEST_MAIN(TestShellWindow)
#include "test_shell_window.moc"
