// cardpush's windows on a real PDKS database: what the main window shows and how its filters
// re-query, and the terminal definition window's grid.

#include "emulator_process.h"
#include "modal_answerer.h"
#include "pdks_test_db.h"
#include "scripted_prompt.h"
#include "tfrmdmmysql.h"
#include "tfrmgiris.h"
#include "tfrmterminaltanimlama.h"
#include "tfrmveritabaniayarlari.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

using cardpush::Tfrmgiris;
using Kind = ScriptedPrompt::Kind;

namespace {

QStringList titles(const QAbstractItemModel* model) {
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c)
        out << model->headerData(c, Qt::Horizontal).toString();
    return out;
}

// The width a column's visible cells need.
int contentWidth(const QAbstractItemView* grid, int column) {
    return grid->sizeHintForColumn(column);
}

// The main window over db in a folder of its own, the settings written before it starts.
class OwnWindow {
public:
    explicit OwnWindow(const PdksTestDb& db) {
        db.writeSettingsIni(dir_.path());
        window_.emplace(dm_, dir_.path() + "/", &prompt);
    }
    Tfrmgiris& window() { return *window_; }
    ScriptedPrompt prompt;

private:
    TfrmDMMYSQL dm_;
    QTemporaryDir dir_;
    std::optional<Tfrmgiris> window_;
};

} // namespace

class TestCardpushWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mainWindowAtStart();
    void filtersRequery();
    void kartnoWaitsForTheNextChange();
    void firstStartWithoutADatabase_data();
    void firstStartWithoutADatabase();
    void settingsFromTheMenu();
    void terminalDefinitionGrid();
    void definitionWindowFromTheMenu();
    void escapeDropsANewRow_data();
    void escapeDropsANewRow();
    void refusedRowKeepsTheCursor();
    void closingDuringARunStopsIt();
    void windowFitsSmallDesktops_data();
    void windowFitsSmallDesktops();

private:
    PdksTestDb db_;
    QTemporaryDir folder_;
};

void TestCardpushWindows::initTestCase() {
    QString error;
    const PdksTestDb server = PdksTestDb::fromFixture(&error);
    QVERIFY2(server.isValid(), qPrintable(error));
    db_ = server.freshDatabase("pdks_windows");
    db_.writeSettingsIni(folder_.path());
}

void TestCardpushWindows::mainWindowAtStart() {
    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    Tfrmgiris w(dm, folder_.path() + "/", &prompt);
    QCOMPARE(w.windowTitle(),
             " SelvanoR/Norvi/Miro/Pelto/SelvanoR yüz için PDKS'den cihaza kart/şifre/yüz yükle "
             "v1.0.2 [Quenvar]      [Server=127.0.0.1,  Veritabanı=pdks_windows]");
    QVERIFY(w.RadioButton4->isChecked());
    QVERIFY(w.RadioButton6->isChecked());
    QVERIFY(w.RadioButton9->isChecked());
    QVERIFY(w.RadioButton1->isChecked());
    QCOMPARE(w.NxValComboBox1->count(), 5);
    QCOMPARE(w.NxValComboBox1->itemText(0), QString());
    QCOMPARE(w.NxValComboBox6->itemText(1), "Çağ Metal San. ve Tic. A.Ş.");
    QCOMPARE(w.enrollData(), nullptr);

    w.show();
    QVERIFY2(prompt.entries().isEmpty(), qPrintable(prompt.texts().join('\n')));
    QCOMPARE(w.kayitsayisi->text(), "16");
    QCOMPARE(titles(w.DBGrid2->model()),
             QStringList({"Kart No", "İsim", "Kart Id", "Grup", "Bölüm"}));
    QCOMPARE(w.DBGrid2->model()->index(0, 1).data().toString(), "İsmail Şahin");
    QCOMPARE(titles(w.DBGrid1->model()),
             QStringList({"Cihaz Adı", "Ip Adres", "Port", "Cihaz tipi"}));
    QCOMPARE(w.DBGrid1->model()->rowCount(), 2);
    QCOMPARE(w.DBGrid1->model()->index(1, 0).data().toString(), "Yemekhane Önü");
    QVERIFY(w.enrollData());
    QCOMPARE(w.enrollData()->size(), std::size_t(355));

    const QList<QAction*> menus = w.menuBar()->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), "Tanımlar");
    QCOMPARE(menus[1]->text(), "Yardım");
    QCOMPARE(w.TerminalTanimlama1->text(), "Terminal Tanımlama");
    QCOMPARE(w.VeritabaniAyarlari1->text(), "Veritabanı Ayarları");
}

void TestCardpushWindows::filtersRequery() {
    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    Tfrmgiris w(dm, folder_.path() + "/", &prompt);
    w.show();
    w.DBGrid2->setCurrentIndex(w.DBGrid2->model()->index(3, 0));
    w.Edit1->setText(QStringLiteral("ç"));
    QCOMPARE(w.kayitsayisi->text(), "1");         // Çağrı
    QCOMPARE(w.DBGrid2->currentIndex().row(), 0); // the reopened list stands on its first row
    // Letters the latin5 columns cannot hold match nobody, without an error.
    for (const char* text : {"€", "Çağ€", "ə"}) {
        w.Edit1->setText(text);
        QCOMPARE(w.kayitsayisi->text(), "0");
    }
    w.Edit1->setText(QStringLiteral("şük"));
    QCOMPARE(w.kayitsayisi->text(), "1"); // Şükrü
    w.Edit1->setText(QString());
    w.NxValComboBox1->setCurrentIndex(w.NxValComboBox1->findText("Üretim"));
    QCOMPARE(w.kayitsayisi->text(), "5");
    w.RadioButton5->click();
    QCOMPARE(w.kayitsayisi->text(), "6");
    w.NxValComboBox1->setCurrentIndex(0); // the empty entry drops the condition again
    QCOMPARE(w.kayitsayisi->text(), "20");
    // A person with neither group nor department is listed with empty cells.
    const QAbstractItemModel* grid = w.DBGrid2->model();
    bool seen = false;
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->index(row, 0).data() == "00020") {
            seen = true;
            QCOMPARE(grid->index(row, 3).data().toString(), QString());
            QCOMPARE(grid->index(row, 4).data().toString(), QString());
        }
    QVERIFY(seen);
    QVERIFY(prompt.entries().isEmpty());
}

void TestCardpushWindows::kartnoWaitsForTheNextChange() {
    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    Tfrmgiris w(dm, folder_.path() + "/", &prompt);
    w.show();
    w.Edit1->setText("12");
    QCOMPARE(w.kayitsayisi->text(), "0"); // no name holds 12
    w.RadioButton3->click();
    QCOMPARE(w.kayitsayisi->text(), "0");
    w.RadioButton5->click();
    QCOMPARE(w.kayitsayisi->text(), "6");
    w.RadioButton8->click(); // kartid: called at once
    QCOMPARE(w.kayitsayisi->text(), "0");
}

void TestCardpushWindows::firstStartWithoutADatabase_data() {
    QTest::addColumn<QString>("ini");    // Settings.ini before the start ("" none)
    QTest::addColumn<QString>("reason"); // the warning's second line begins so
    QTest::newRow("no Settings.ini") << QString() << "Sunucuya ulaşılamadı";
    QTest::newRow("other sections kept, port not a number")
        << "; SelvanoR\r\n[Options]\r\nveriSil=1\r\n[MySql]\r\nPort=33o6\r\n"
        << QString();
}

// One warning with the reason, then "Veritabanı Ayarları" over the window: a wrong password
// is told in the dialog, the right one connects, saving writes Settings.ini and the window
// fills its lists.
void TestCardpushWindows::firstStartWithoutADatabase() {
    QFETCH(QString, ini);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("Settings.ini");
    if (!ini.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini.toUtf8());
    }
    QString wrongResult, rightResult;
    ModalAnswerer answerer;
    answerer.accept(); // the warning (a port that is no number: the error)
    answerer.handle([&](QDialog* d) {
        auto* s = dynamic_cast<cardpush::TfrmVeritabaniAyarlari*>(d);
        if (!s)
            return d->reject();
        s->Sunucu->setText(db_.host);
        s->Port->setValue(db_.port);
        s->Veritabani->setText(db_.database);
        s->Kullanici->setText(db_.user);
        s->Sifre->setText("yanlış");
        s->BaglantiyiDene->click();
        wrongResult = s->Sonuc->text();
        s->Sifre->setText(db_.password);
        s->BaglantiyiDene->click();
        rightResult = s->Sonuc->text();
        s->Kaydet->click();
    });
    TfrmDMMYSQL dm;
    Tfrmgiris w(dm, dir.path() + "/");
    w.show();
    QVERIFY(answerer.waitForAnswered(2));
    const QStringList seen = answerer.seen();
    if (reason.isEmpty())
        QVERIFY2(seen[0].endsWith(": '33o6' is not a valid integer value"), qPrintable(seen[0]));
    else
        QVERIFY2(seen[0].startsWith("UYARI: Veritabanına bağlanamadı....\n" + reason),
                 qPrintable(seen[0]));
    QCOMPARE(seen[1], "Veritabanı Ayarları");
    QVERIFY2(wrongResult.startsWith("Bağlanamadı: Kullanıcı adı ya da şifre yanlış."),
             qPrintable(wrongResult));
    QCOMPARE(rightResult, "Bağlantı kuruldu.");
    QTRY_COMPARE(w.kayitsayisi->text(), "16");
    QVERIFY(w.windowTitle().endsWith("[Server=" + db_.host + ",  Veritabanı=pdks_windows]"));
    QCOMPARE(w.NxValComboBox1->count(), 5);
    QCOMPARE(w.DBGrid1->model()->rowCount(), 2);
    QCOMPARE(seen.size(), 2); // nothing else was shown

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    const QString keys =
        QStringLiteral("[Login]\r\nServer=%1\r\nDatabase=%2\r\n").arg(db_.host, db_.database);
    if (ini.isEmpty())
        QCOMPARE(written,
                 keys + QStringLiteral("\r\n[MySql]\r\nUser=%1\r\nPassword=%2\r\nPort=%3\r\n")
                            .arg(db_.user, db_.password)
                            .arg(db_.port));
    else
        QCOMPARE(written, QStringLiteral("; SelvanoR\r\n[Options]\r\nveriSil=1\r\n[MySql]\r\n"
                                         "Port=%3\r\nUser=%1\r\nPassword=%2\r\n\r\n")
                                  .arg(db_.user, db_.password)
                                  .arg(db_.port) +
                              keys);
}

// Later from the menu: cancelling changes nothing.
void TestCardpushWindows::settingsFromTheMenu() {
    TfrmDMMYSQL dm;
    ScriptedPrompt prompt;
    Tfrmgiris w(dm, folder_.path() + "/", &prompt);
    w.show();
    const QByteArray before = [&] {
        QFile f(folder_.filePath("Settings.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QString server;
    ModalAnswerer answerer;
    answerer.handle([&](QDialog* d) {
        auto* s = dynamic_cast<cardpush::TfrmVeritabaniAyarlari*>(d);
        server = s ? s->Sunucu->text() : QString();
        if (s)
            s->Sunucu->setText("başka");
        d->reject();
    });
    w.VeritabaniAyarlari1->trigger();
    QCOMPARE(answerer.seen(), QStringList{"Veritabanı Ayarları"});
    QCOMPARE(server, db_.host);
    QFile f(folder_.filePath("Settings.ini"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QVERIFY(dm.MyConnection1.isOpen());
    QVERIFY(prompt.entries().isEmpty());
}

void TestCardpushWindows::terminalDefinitionGrid() {
    const PdksTestDb db = PdksTestDb::fromFixture().freshDatabase("pdks_windows_terminals");
    OwnWindow own(db);
    Tfrmgiris& w = own.window();
    ScriptedPrompt& prompt = own.prompt;
    cardpush::TfrmTerminalTanimlama& t = *w.frmTerminalTanimlama;
    QCOMPARE(t.windowTitle(), "Terminal Tanımlama");
    t.show();
    const QAbstractItemModel* grid = t.DBGrid3->model();
    QCOMPARE(titles(grid),
             QStringList({"Kod", "Terminal Adı", "IP Adres", "Port", "Cihaz No", "Şifre", "SeriNo",
                          "AktarımTipi", "CihazTipi", "ModülTipi", "Seç"}));
    // "Port" (3) and "Şifre" (5) on the right, in line with their values; "Cihaz No" on the left.
    for (int column : {3, 4, 5}) {
        const Qt::Alignment side =
            (column == 4 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
        QCOMPARE(
            grid->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
            side);
        QCOMPARE(grid->index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), side);
    }
    QVERIFY(grid->index(0, 2).data(Qt::BackgroundRole).isValid());
    QVERIFY(!grid->index(0, 1).data(Qt::BackgroundRole).isValid());
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->index(2, 10).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // The check box flips and is saved at once, from another row too.
    QTest::mouseClick(t.DBGrid3->viewport(), Qt::LeftButton, {},
                      t.DBGrid3->visualRect(grid->index(2, 10)).center());
    QCOMPARE(db.client("select secim from terminaller where kod='03';"), QByteArray("1\n"));
    QCOMPARE(grid->index(2, 10).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // Moving down from the last row appends a row with the defaults; leaving it posts it.
    t.DBGrid3->setFocus();
    QTest::keyClick(t.DBGrid3, Qt::Key_Down);
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->index(3, 0).data().toString(), "04");
    QCOMPARE(grid->index(3, 8).data().toString(), "Brennsoft");
    QCOMPARE(t.currentRow(), 3);
    QTest::keyClick(t.DBGrid3, Qt::Key_Up);
    QCOMPARE(db.client("select kod, cihaztipi, secim from terminaller where kod='04';"),
             QByteArray("04\tBrennsoft\t1\n"));

    // "Seçili Kaydı Sil" asks with the row's name.
    t.DBGrid3->setCurrentIndex(grid->index(0, 1));
    prompt.answerConfirm(true);
    t.SeciliKaydiSil1Click();
    QCOMPARE(prompt.texts(Kind::Confirm),
             QStringList{"\"Giriş Kapısı\" adlı Terminal Kaydını Silmek İstiyor musunuz...?"});
    QCOMPARE(db.client("select count(*) from terminaller;"), QByteArray("3\n"));

    // Closing the window shows the main window again with the new choices.
    t.accept();
    w.show();
    QCOMPARE(w.DBGrid1->model()->rowCount(), 3);
    QVERIFY2(prompt.texts(Kind::Error).isEmpty(), qPrintable(prompt.texts().join('\n')));
}

void TestCardpushWindows::definitionWindowFromTheMenu() {
    const PdksTestDb db = PdksTestDb::fromFixture().freshDatabase("pdks_windows_menu");
    OwnWindow own(db);
    Tfrmgiris& w = own.window();
    ScriptedPrompt& prompt = own.prompt;
    w.show();
    QCOMPARE(w.DBGrid1->model()->rowCount(), 2);
    bool mainHidden = false;
    QTimer::singleShot(0, &w, [&] {
        mainHidden = !w.isVisible();
        QVERIFY(w.frmTerminalTanimlama->isVisible());
        db.client("update terminaller set secim=0 where kod='01';");
        w.frmTerminalTanimlama->accept();
    });
    w.TerminalTanimlama1->trigger();
    QVERIFY(mainHidden);
    QVERIFY(w.isVisible());
    QCOMPARE(w.DBGrid1->model()->rowCount(), 1);
    QCOMPARE(w.kayitsayisi->text(), "16");
    QVERIFY(prompt.entries().isEmpty());
}

void TestCardpushWindows::escapeDropsANewRow_data() {
    QTest::addColumn<int>("key");       // how the row is added: Insert, or Down on the last row
    QTest::addColumn<int>("startRow");  // where the cursor stands first
    QTest::addColumn<QString>("typed"); // typed into the new row's name first ("" none)
    QTest::newRow("insert") << int(Qt::Key_Insert) << 1 << "";
    QTest::newRow("down on the last row") << int(Qt::Key_Down) << 2 << "";
    QTest::newRow("insert on the first row, name typed") << int(Qt::Key_Insert) << 0 << "Kapı";
}

void TestCardpushWindows::escapeDropsANewRow() {
    QFETCH(int, key);
    QFETCH(int, startRow);
    QFETCH(QString, typed);
    const PdksTestDb db = PdksTestDb::fromFixture().freshDatabase("pdks_windows_escape");
    const QByteArray table = db.client("select * from terminaller order by id;");
    OwnWindow own(db);
    Tfrmgiris& w = own.window();
    ScriptedPrompt& prompt = own.prompt;
    cardpush::TfrmTerminalTanimlama& t = *w.frmTerminalTanimlama;
    t.show();
    QAbstractItemModel* grid = t.DBGrid3->model();
    t.DBGrid3->setCurrentIndex(grid->index(startRow, 1));
    t.DBGrid3->setFocus();
    QTest::keyClick(t.DBGrid3, Qt::Key(key));
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->index(t.currentRow(), 0).data().toString(), "04");
    if (!typed.isEmpty())
        grid->setData(grid->index(t.currentRow(), 1), typed);
    QTest::keyClick(t.DBGrid3, Qt::Key_Escape);
    // The row is gone from the grid, nothing reached the table, the window is still open.
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(db.client("select * from terminaller order by id;"), table);
    QVERIFY(t.isVisible());
    QCOMPARE(t.currentRow(), qMin(startRow, 2));
    // Closing the window writes nothing either.
    t.accept();
    QCOMPARE(db.client("select * from terminaller order by id;"), table);
    QVERIFY2(prompt.entries().isEmpty(), qPrintable(prompt.texts().join('\n')));
}

void TestCardpushWindows::refusedRowKeepsTheCursor() {
    const PdksTestDb db = PdksTestDb::fromFixture().freshDatabase("pdks_windows_refused");
    OwnWindow own(db);
    Tfrmgiris& w = own.window();
    ScriptedPrompt& prompt = own.prompt;
    cardpush::TfrmTerminalTanimlama& t = *w.frmTerminalTanimlama;
    t.show();
    QAbstractItemModel* grid = t.DBGrid3->model();
    t.DBGrid3->setCurrentIndex(grid->index(1, 0));
    t.DBGrid3->setFocus();
    grid->setData(grid->index(1, 0), "0123456789ABCDEF"); // kod holds 10 characters
    QTest::keyClick(t.DBGrid3, Qt::Key_Down);
    QCOMPARE(prompt.texts(Kind::Error).size(), 1);
    QVERIFY2(prompt.texts(Kind::Error)[0].contains("Data too long"),
             qPrintable(prompt.texts().join('\n')));
    QCOMPARE(t.currentRow(), 1);
    QCOMPARE(grid->index(1, 0).data().toString(), "0123456789ABCDEF");
    QCOMPARE(db.client("select kod from terminaller order by id;"), QByteArray("01\n02\n03\n"));
    // Corrected, it is written when the cursor leaves the row.
    grid->setData(grid->index(1, 0), "12");
    QTest::keyClick(t.DBGrid3, Qt::Key_Down);
    QCOMPARE(t.currentRow(), 2);
    QCOMPARE(db.client("select kod from terminaller order by id;"), QByteArray("01\n12\n03\n"));
}

void TestCardpushWindows::closingDuringARunStopsIt() {
    EmulatorProcess norvi;
    EmulatorOptions slow;
    slow.family = QStringLiteral("control");
    slow.arguments = QStringList{"--delay", "20"};
    QVERIFY2(norvi.start(EmulatorProcess::defaultState(), slow), qPrintable(norvi.errorText()));
    const PdksTestDb db = PdksTestDb::fromFixture().freshDatabase("pdks_windows_close", false);
    db.client(QStringLiteral(
                  "insert into personel (kartno, ad, soyad, kartid, durum) select lpad(seq, 5, "
                  "'0'), 'Kişi', seq, 1000 + seq, 'Aktif' from seq_1_to_40;"
                  "insert into terminaller (kod, ad, Source, Baudrate_Remote_Port, Device_Num, "
                  "CommPassword, cihaztipi, secim) values ('01', 'Norvi', '127.0.0.1', '%1', "
                  "'1', '0', 'SelvanoNorvi', 1);")
                  .arg(norvi.port()));
    OwnWindow own(db);
    Tfrmgiris& w = own.window();
    ScriptedPrompt& prompt = own.prompt;
    w.show();
    QCOMPARE(w.kayitsayisi->text(), "40");
    w.RadioButton2->setChecked(true);
    w.BitBtn1->click();
    QTRY_VERIFY(!w.Memo5->toPlainText().isEmpty()); // the first person is written
    QVERIFY(w.running());

    // Closing waits for the run to stop at the next person and says so.
    w.close();
    QVERIFY(w.isVisible());
    QCOMPARE(w.statusBar()->currentMessage(), Tfrmgiris::kStoppingText);
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 20000);
    QVERIFY(!w.running());
    QVERIFY(!w.NorviControl1.isLinked());
    const QJsonObject state = norvi.state();
    QCOMPARE(state["write_mode"].toBool(true), false);
    const qsizetype written = state["credentials"].toArray().size();
    QVERIFY2(written >= 1 && written < 40, qPrintable(QString::number(written)));
    QVERIFY2(prompt.entries().isEmpty(), qPrintable(prompt.texts().join('\n')));
}

void TestCardpushWindows::windowFitsSmallDesktops_data() {
    // Room for a window with its frame: 1366x768 at 100 %, 1920x1080 at 150 % (1280x720), a
    // task bar of 40 and a title bar of 30 taken off.
    QTest::addColumn<QSize>("room");
    QTest::newRow("1366x768") << QSize(1366 - 16, 768 - 40 - 38);
    QTest::newRow("1920x1080 at 150 %") << QSize(1280 - 16, 720 - 40 - 38);
}

void TestCardpushWindows::windowFitsSmallDesktops() {
    QFETCH(QSize, room);
    const PdksTestDb db = PdksTestDb::fromFixture().freshDatabase("pdks_windows_layout");
    db.client("update terminaller set ad='Yemekhane Önü Personel Girişi Turnikesi Kart Okuyucusu' "
              "where kod='02';");
    OwnWindow own(db);
    Tfrmgiris& w = own.window();
    w.show();
    const QSize least = w.minimumSizeHint();
    QVERIFY2(least.width() <= room.width() && least.height() <= room.height(),
             qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
    w.resize(room);
    QTRY_COMPARE(w.size(), room);
    QCoreApplication::processEvents();

    // Every column of the chosen terminals stays in view, "Cihaz tipi" last.
    const QHeaderView* terminals = w.DBGrid1->horizontalHeader();
    const int last = terminals->count() - 1;
    QTRY_VERIFY(terminals->sectionViewportPosition(last) + terminals->sectionSize(last) <=
                w.DBGrid1->viewport()->width());
    QVERIFY(terminals->sectionSize(last) >= contentWidth(w.DBGrid1, last));
    // Grup and Bölüm are not cut short, and the personnel grid uses its whole width.
    const QHeaderView* personnel = w.DBGrid2->horizontalHeader();
    for (int column : {3, 4})
        QVERIFY(personnel->sectionSize(column) >= contentWidth(w.DBGrid2, column));
    QCOMPARE(personnel->sectionViewportPosition(4) + personnel->sectionSize(4),
             w.DBGrid2->viewport()->width());

    // The status bar's first message moves nothing.
    const QRect grid = w.DBGrid2->geometry();
    const QRect memo = w.Memo5->geometry();
    w.statusBar()->showMessage("Terminal 1/2");
    QCoreApplication::processEvents();
    QCOMPARE(w.DBGrid2->geometry(), grid);
    QCOMPARE(w.Memo5->geometry(), memo);
}

QTEST_MAIN(TestCardpushWindows)
#include "test_cardpush_windows.moc"
