// cardpush's windows on a real PDKS database: what the main window shows and how its filters
// re-query, what it does without the database and when the database comes back, runs that do
// not start, the question before a removal, stopping a run, and the terminal definition
// window's grid. Where a path shows boxes, the real ones are pressed as a user presses them.

#include "credential_check.h"
#include "credential_run.h"
#include "emulator_process.h"
#include "modal_answerer.h"
#include "pdks_test_db.h"
#include "scripted_prompt.h"
#include "tfrmveritabaniayarlari.h"
#include "window_set.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <optional>
#include <unistd.h>

using cardpush::Tfrmgiris;
using cardpush::WindowSet;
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

// The windows over db in a folder of their own, the settings written before they start. With
// realBoxes their messages are the main window's own boxes, for a ModalAnswerer to press.
class OwnWindow {
public:
    explicit OwnWindow(const PdksTestDb& db, bool realBoxes = false) {
        db.writeSettingsIni(dir_.path());
        windows_.emplace(dir_.path() + "/", realBoxes ? nullptr : &prompt);
    }
    Tfrmgiris& window() { return windows_->main; }
    TfrmDMMYSQL& dm() { return windows_->dm; }
    ScriptedPrompt prompt;

private:
    QTemporaryDir dir_;
    std::optional<WindowSet> windows_;
};

QString sqlText(const QString& v) {
    return QLatin1Char('\'') + QString(v).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// A fresh database holding active people "kartno|ad|soyad|kartid|webadres" and chosen
// terminals "ad|cihaztipi|port" on 127.0.0.1, machine number 1, password 0.
PdksTestDb siteWith(const QString& name, const QStringList& people, const QStringList& terminals) {
    const PdksTestDb db = PdksTestDb::fromFixture().freshDatabase(name, false);
    QStringList sql;
    for (const QString& person : people) {
        const QStringList f = person.split('|');
        sql << QStringLiteral("insert into personel (kartno, ad, soyad, kartid, webadres, durum) "
                              "values (%1, %2, %3, %4, %5, 'Aktif');")
                   .arg(sqlText(f[0]), sqlText(f[1]), sqlText(f[2]), sqlText(f[3]), sqlText(f[4]));
    }
    for (const QString& terminal : terminals) {
        const QStringList f = terminal.split('|');
        sql << QStringLiteral("insert into terminaller (kod, ad, Source, Baudrate_Remote_Port, "
                              "Device_Num, CommPassword, cihaztipi, secim) values (%1, %2, "
                              "'127.0.0.1', %3, '1', '0', %4, 1);")
                   .arg(sqlText(QString::number(sql.size())), sqlText(f[0]), sqlText(f[2]),
                        sqlText(f[1]));
    }
    db.client(sql.join('\n'));
    return db;
}

// The credentials a "SelvanoNorvi" emulator holds, "enroll/backup=value".
QStringList norviCredentials(const EmulatorProcess& norvi) {
    QStringList out;
    for (const QJsonValue v : norvi.state()["credentials"].toArray())
        out << QStringLiteral("%1/%2=%3")
                   .arg(v["enroll_number"].toInt())
                   .arg(v["backup_number"].toInt())
                   .arg(v["value"].toInt());
    out.sort();
    return out;
}

// A PDKS server that can go away and come back on the same port: socat passing the port on to
// the test server, stopped with every link it holds.
class ServerRelay {
public:
    explicit ServerRelay(quint16 server) : server_(server) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port_ = probe.serverPort();
    }
    ~ServerRelay() { stop(); }
    quint16 port() const { return port_; }

    bool start() {
        // A group of its own, so that stopping ends the links of the processes it forked too.
        relay_.setChildProcessModifier([] { ::setpgid(0, 0); });
        relay_.setProcessChannelMode(QProcess::MergedChannels);
        relay_.start("socat",
                     {"-d", "-d",
                      QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(port_),
                      QStringLiteral("TCP:127.0.0.1:%1").arg(server_)});
        if (!relay_.waitForStarted())
            return false;
        QByteArray said;
        while (!said.contains("listening on") && relay_.waitForReadyRead(5000))
            said += relay_.readAll();
        return said.contains("listening on");
    }
    void stop() {
        if (relay_.state() == QProcess::NotRunning)
            return;
        ::kill(-static_cast<pid_t>(relay_.processId()), SIGKILL);
        relay_.waitForFinished();
    }

private:
    quint16 server_;
    quint16 port_ = 0;
    QProcess relay_;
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
    void withoutTheDatabase_data();
    void withoutTheDatabase();
    void databaseComesBack_data();
    void databaseComesBack();
    void runThatWouldStopDoesNotStart_data();
    void runThatWouldStopDoesNotStart();
    void removalAsksOnce_data();
    void removalAsksOnce();
    void stoppingARun_data();
    void stoppingARun();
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
    ScriptedPrompt prompt;
    WindowSet windows(folder_.path() + "/", &prompt);
    Tfrmgiris& w = windows.main;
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
    ScriptedPrompt prompt;
    WindowSet windows(folder_.path() + "/", &prompt);
    Tfrmgiris& w = windows.main;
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
    ScriptedPrompt prompt;
    WindowSet windows(folder_.path() + "/", &prompt);
    Tfrmgiris& w = windows.main;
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
    QTest::addColumn<int>("icon");
    QTest::newRow("no Settings.ini")
        << QString() << "Sunucu adı girilmemiş: veritabanı sunucusunun adını ya da adresini girin."
        << int(QMessageBox::Warning);
    QTest::newRow("other sections kept, port not a number")
        << "; SelvanoR\r\n[Options]\r\nveriSil=1\r\n[MySql]\r\nPort=33o6\r\n"
        << QString() << int(QMessageBox::Critical);
}

// One warning with the reason, in the middle of the screen with the icon of a problem, then
// "Veritabanı Ayarları" over the window: a wrong password is told in the dialog, the right one
// connects, saving writes Settings.ini and the window fills its lists.
void TestCardpushWindows::firstStartWithoutADatabase() {
    QFETCH(QString, ini);
    QFETCH(QString, reason);
    QFETCH(int, icon);
    QTemporaryDir dir;
    const QString path = dir.filePath("Settings.ini");
    if (!ini.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini.toUtf8());
    }
    QString wrongResult, rightResult, first;
    int firstIcon = -1;
    QPoint offCentre;
    ModalAnswerer answerer;
    answerer.handle([&](QDialog* d) { // the warning (a port that is no number: the error)
        auto* box = qobject_cast<QMessageBox*>(d);
        QVERIFY(box);
        first = box->windowTitle() + ": " + box->text();
        firstIcon = box->icon();
        offCentre = box->frameGeometry().center() - box->screen()->availableGeometry().center();
        box->accept();
    });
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
    WindowSet windows(dir.path() + "/");
    Tfrmgiris& w = windows.main;
    w.show();
    QVERIFY(answerer.waitForAnswered(2));
    const QStringList seen = answerer.seen();
    if (reason.isEmpty())
        QVERIFY2(first.endsWith(": Settings.ini dosyasındaki Port değeri bir tam sayı değil: "
                                "veritabanı sunucusunun portunu girin. ('33o6' is not a valid "
                                "integer value)"),
                 qPrintable(first));
    else
        QVERIFY2(first.startsWith("UYARI: Veritabanına bağlanamadı....\n" + reason + " ("),
                 qPrintable(first));
    QCOMPARE(firstIcon, icon);
    QVERIFY2(offCentre.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
    QCOMPARE(seen[1], "Veritabanı Ayarları");
    QVERIFY2(wrongResult.startsWith("Bağlanamadı: Kullanıcı adı ya da şifre yanlış: veritabanı "
                                    "kullanıcısını ve şifresini kontrol edin. (Access denied"),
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
    ScriptedPrompt prompt;
    WindowSet windows(folder_.path() + "/", &prompt);
    Tfrmgiris& w = windows.main;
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
    QVERIFY(windows.dm.MyConnection1.isOpen());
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

void TestCardpushWindows::withoutTheDatabase_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("upload") << "Cihaza Yükle";
    QTest::newRow("removal") << "Cihazdan Sil";
    QTest::newRow("terminal definitions") << "Terminal Tanımlama";
}

// A new folder, "Tamam", "Vazgeç" in the settings, then an action: it says what is missing
// and where to set it, and the window goes on answering.
void TestCardpushWindows::withoutTheDatabase() {
    QFETCH(QString, action);
    QTemporaryDir dir;
    ModalAnswerer answerer;
    answerer.accept();
    answerer.reject();
    WindowSet windows(dir.path() + "/");
    Tfrmgiris& w = windows.main;
    w.show();
    QVERIFY(answerer.waitForAnswered(2));
    QCOMPARE(answerer.seen()[1], "Veritabanı Ayarları");

    if (action == "Cihaza Yükle")
        w.BitBtn1->click();
    else if (action == "Cihazdan Sil")
        w.BitBtn2->click();
    else
        w.TerminalTanimlama1->trigger();
    QVERIFY(answerer.waitForAnswered(3));
    const QString said = answerer.seen()[2];
    QVERIFY2(said.startsWith("UYARI: \"" + action +
                             "\" için PDKS veritabanına bağlı olmak gerekiyor: personel ve "
                             "terminaller oradan okunur.\nSunucu adı girilmemiş: veritabanı "
                             "sunucusunun adını ya da adresini girin. ("),
             qPrintable(said));
    QVERIFY2(said.endsWith(")\nBağlantı ayarları: Tanımlar > Veritabanı Ayarları."),
             qPrintable(said));
    QVERIFY(w.isVisible());
    QVERIFY(!w.frmTerminalTanimlama->isVisible());
    QVERIFY(!w.running());
    QVERIFY(w.BitBtn1->isEnabled() && w.BitBtn2->isEnabled() && !w.Durdur->isEnabled());
    QVERIFY(w.Memo5->toPlainText().isEmpty());
    QCOMPARE(answerer.seen().size(), 3);
}

void TestCardpushWindows::databaseComesBack_data() {
    QTest::addColumn<bool>("serverAway"); // the server stops and starts again; else it drops us
    QTest::addColumn<bool>("upload");     // the action after it: "Cihaza Yükle", or a filter
    QTest::newRow("dropped (idle, killed), then a filter") << false << false;
    QTest::newRow("dropped, then Cihaza Yükle") << false << true;
    QTest::newRow("away, then back: Cihaza Yükle") << true << true;
}

// The next action connects again by itself, without the settings being saved again.
void TestCardpushWindows::databaseComesBack() {
    QFETCH(bool, serverAway);
    QFETCH(bool, upload);
    PdksTestDb db = PdksTestDb::fromFixture().freshDatabase("pdks_windows_back");
    db.client("update terminaller set secim=0 where kod='02';"); // one terminal, nobody there
    ServerRelay relay(db.port);
    if (serverAway) {
        QVERIFY(relay.start());
        db.port = relay.port();
    }
    ModalAnswerer answerer;
    OwnWindow own(db, true);
    Tfrmgiris& w = own.window();
    w.show();
    QCOMPARE(w.kayitsayisi->text(), "16");
    const QString unreachable = "Sunucuya ulaşılamadı: sunucu adını, portu ve ağ bağlantısını "
                                "kontrol edin. (";
    if (serverAway) {
        relay.stop();
        // The first action finds the link gone and the server away, the second no connection.
        w.BitBtn1->click();
        QVERIFY(answerer.waitForAnswered(1));
        w.BitBtn1->click();
        QVERIFY(answerer.waitForAnswered(2));
        const QStringList seen = answerer.seen();
        QVERIFY2(seen[0].contains(": Seçili terminallerin listesi okunamadı. Veritabanına bağlı "
                                  "değil: sunucunun çalıştığını ve bağlantı ayarlarını kontrol "
                                  "edin. (Can't connect"),
                 qPrintable(seen[0]));
        QVERIFY2(seen[1].startsWith("UYARI: \"Cihaza Yükle\" için PDKS veritabanına bağlı olmak "
                                    "gerekiyor: personel ve terminaller oradan okunur.\n" +
                                    unreachable),
                 qPrintable(seen[1]));
        QVERIFY(w.Memo5->toPlainText().isEmpty());
        QVERIFY(relay.start());
    } else {
        QSqlQuery id(own.dm().MyConnection1);
        QVERIFY(id.exec("select connection_id()") && id.next());
        db.client("kill " + id.value(0).toString());
    }
    const int boxes = answerer.seen().size();
    if (upload) {
        w.BitBtn1->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.running(), 20000);
        QTRY_COMPARE(w.Memo5->toPlainText().split('\n').size(), 2); // the terminal, the person
        QVERIFY2(w.Memo5->toPlainText().startsWith(" Giriş Kapısı (127.0.0.1)  HATA!!!"),
                 qPrintable(w.Memo5->toPlainText()));
    } else {
        w.Edit1->setText(QStringLiteral("şük"));
        QCOMPARE(w.kayitsayisi->text(), "1");
    }
    QVERIFY(own.dm().MyConnection1.isOpen());
    QCOMPARE(w.NxValComboBox1->count(), 5);
    QCOMPARE(answerer.seen().size(), boxes);
}

void TestCardpushWindows::runThatWouldStopDoesNotStart_data() {
    QTest::addColumn<QStringList>("people");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QStringList>("problems");
    const QString same = ": terminalde aynı kullanıcı (12); Kart No'lardan biri PDKS'de "
                         "değiştirilmeli.";
    const QString large = ": Kart Id '2147483648' çok büyük, en çok 2147483647 olabilir "
                          "(SelvanoNorvi terminallerine yazılamaz).";
    QTest::newRow("00012 and 12") << QStringList{"00012|İsmail|Şahin|555|", "0013|Ayşe|Çelik|666|",
                                                 "12|Oğuz|Büyükçınar|777|"}
                                  << true
                                  << QStringList{"00012 İsmail Şahin ve 12 Oğuz Büyükçınar" + same};
    QTest::newRow("a card above 2147483647 in the middle")
        << QStringList{"0011|Ali|Kaya|555|", "0013|Veli|Şahin|2147483648|", "0014|Ayşe|Öztürk|777|"}
        << true << QStringList{"0013 Veli Şahin" + large};
    QTest::newRow("both, in one message")
        << QStringList{"0012|Ali|Kaya|555|", "0013|Veli|Şahin|2147483648|", "12|Can|Er|777|"}
        << true << QStringList{"0013 Veli Şahin" + large, "0012 Ali Kaya ve 12 Can Er" + same};
    QTest::newRow("removal of 00012 and 12")
        << QStringList{"00012|İsmail|Şahin|555|", "12|Oğuz|Büyükçınar|777|"} << false
        << QStringList{"00012 İsmail Şahin ve 12 Oğuz Büyükçınar" + same};
}

// One Turkish message names every person and why; nothing reaches either terminal.
void TestCardpushWindows::runThatWouldStopDoesNotStart() {
    QFETCH(QStringList, people);
    QFETCH(bool, upload);
    QFETCH(QStringList, problems);
    EmulatorProcess norvi, sdk;
    EmulatorOptions control;
    control.family = QStringLiteral("control");
    QVERIFY2(norvi.start(EmulatorProcess::defaultState(), control), qPrintable(norvi.errorText()));
    QVERIFY2(sdk.start(), qPrintable(sdk.errorText()));
    const QJsonObject sdkBefore = sdk.state();
    const PdksTestDb db = siteWith("pdks_windows_refused_run", people,
                                   {QStringLiteral("Norvi|SelvanoNorvi|%1").arg(norvi.port()),
                                    QStringLiteral("Selvano|SelvanoR|%1").arg(sdk.port())});
    ModalAnswerer answerer;
    OwnWindow own(db, true);
    Tfrmgiris& w = own.window();
    w.show();
    w.Memo5->setPlainText("an earlier run's line");
    w.RadioButton2->setChecked(true);
    (upload ? w.BitBtn1 : w.BitBtn2)->click();
    QVERIFY(answerer.waitForAnswered(1));
    QTRY_VERIFY(!w.running());
    const QString said = answerer.seen()[0];
    const QString message = refusalMessage(problems, upload ? CredentialOperation::Upload
                                                            : CredentialOperation::Remove);
    QVERIFY2(said.endsWith(": " + message), qPrintable(said));
    QCOMPARE(answerer.seen().size(), 1); // a removal that cannot start asks nothing
    QTRY_VERIFY(w.Memo5->toPlainText().isEmpty());
    QCOMPARE(norviCredentials(norvi), QStringList());
    QCOMPARE(sdk.state()["users"], sdkBefore["users"]);
    QVERIFY(w.BitBtn1->isEnabled() && w.BitBtn2->isEnabled());
}

void TestCardpushWindows::removalAsksOnce_data() {
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("password");
    QTest::addColumn<QString>("answer"); // Enter, Esc or Evet
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("left"); // on the terminal afterwards
    const QStringList both{"12/11=555", "12/15=531", "13/11=666"};
    QTest::newRow("everyone listed, Enter keeps them")
        << true << false << "Enter"
        << "1 terminalden 2 personelin kartı silinecek. Silinsin mi?" << both;
    QTest::newRow("everyone listed, Evet removes them")
        << true << false << "Evet"
        << "1 terminalden 2 personelin kartı silinecek. Silinsin mi?" << QStringList{"12/15=531"};
    QTest::newRow("the selected password, Esc keeps it")
        << false << true << "Esc"
        << "1 terminalden 1 personelin (0012 Ali Kaya) şifresi silinecek. Silinsin mi?" << both;
    QTest::newRow("the selected password, Evet removes it")
        << false << true << "Evet"
        << "1 terminalden 1 personelin (0012 Ali Kaya) şifresi silinecek. Silinsin mi?"
        << QStringList{"12/11=555", "13/11=666"};
}

// "Cihazdan Sil" asks once, "Hayır" the answer of Enter and Esc.
void TestCardpushWindows::removalAsksOnce() {
    QFETCH(bool, listed);
    QFETCH(bool, password);
    QFETCH(QString, answer);
    QFETCH(QString, question);
    QFETCH(QStringList, left);
    QJsonObject state = EmulatorProcess::defaultState();
    const auto credential = [](int enroll, int backup, int value) {
        return QJsonObject{{"enroll_number", enroll}, {"backup_number", backup}, {"value", value}};
    };
    state["credentials"] =
        QJsonArray{credential(12, 11, 555), credential(12, 15, 531), credential(13, 11, 666)};
    EmulatorProcess norvi;
    EmulatorOptions control;
    control.family = QStringLiteral("control");
    QVERIFY2(norvi.start(state, control), qPrintable(norvi.errorText()));
    const PdksTestDb db =
        siteWith("pdks_windows_removal", {"0012|Ali|Kaya|555|12", "0013|Veli|Şahin|666|"},
                 {QStringLiteral("Norvi|SelvanoNorvi|%1").arg(norvi.port())});
    ModalAnswerer answerer;
    if (answer == "Evet")
        answerer.press(QMessageBox::Yes);
    else if (answer == "Esc")
        answerer.reject();
    else
        answerer.accept();
    OwnWindow own(db, true);
    Tfrmgiris& w = own.window();
    w.show();
    (listed ? w.RadioButton2 : w.RadioButton1)->setChecked(true);
    (password ? w.RadioButton10 : w.RadioButton9)->setChecked(true);
    w.BitBtn2->click();
    QVERIFY(answerer.waitForAnswered(1));
    QTRY_VERIFY_WITH_TIMEOUT(!w.running(), 20000);
    QCOMPARE(answerer.seen(), QStringList{"UYARI: " + question});
    QCOMPARE(norviCredentials(norvi), left);
    if (answer == "Evet")
        QTRY_VERIFY(w.Memo5->toPlainText().contains("CİHAZDAN SİLİNDİ"));
    else
        QVERIFY(w.Memo5->toPlainText().isEmpty());
}

void TestCardpushWindows::stoppingARun_data() {
    QTest::addColumn<QString>("how");      // Durdur, close or Kapat
    QTest::addColumn<bool>("silentFirst"); // a first terminal that takes the link, never answers
    QTest::newRow("Durdur") << "Durdur" << false;
    QTest::newRow("closing the window") << "close" << false;
    QTest::newRow("Kapat") << "Kapat" << false;
    QTest::newRow("closing while a terminal keeps silent") << "close" << true;
}

// "Durdur", closing the window and "Kapat" stop a run the one way: at the next person (those
// already sent are answered), the terminals in hand back in normal operation and their links
// closed; terminals not yet started are not touched. Only closing ends the window, once the run
// has stopped.
void TestCardpushWindows::stoppingARun() {
    QFETCH(QString, how);
    QFETCH(bool, silentFirst);
    EmulatorProcess norvi;
    EmulatorOptions slow;
    slow.family = QStringLiteral("control");
    slow.arguments = QStringList{"--delay", "2"};
    QVERIFY2(norvi.start(EmulatorProcess::defaultState(), slow), qPrintable(norvi.errorText()));
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // More people than go out at once over a link, so that some are not yet sent.
    QStringList people;
    for (int i = 1; i <= 1000; ++i)
        people << QStringLiteral("%1|Kişi|%2|%3|")
                      .arg(i, 5, 10, QLatin1Char('0'))
                      .arg(i)
                      .arg(1000 + i);
    QStringList terminals{QStringLiteral("Norvi|SelvanoNorvi|%1").arg(norvi.port())};
    if (silentFirst)
        terminals.prepend(QStringLiteral("Sessiz|SelvanoNorvi|%1").arg(silent.serverPort()));
    const PdksTestDb db = siteWith("pdks_windows_stop", people, terminals);
    OwnWindow own(db);
    Tfrmgiris& w = own.window();
    w.show();
    QCOMPARE(w.kayitsayisi->text(), "1000");
    QVERIFY(!w.Durdur->isEnabled());
    w.RadioButton2->setChecked(true);
    w.BitBtn1->click();
    QVERIFY(w.running());
    QVERIFY(w.Durdur->isEnabled());
    if (silentFirst)
        QTRY_VERIFY(silent.hasPendingConnections()); // the run waits for its first answer
    else
        QTRY_VERIFY(!w.Memo5->toPlainText().isEmpty()); // the first person is written

    if (how == "Durdur")
        w.Durdur->click();
    else if (how == "Kapat")
        w.BitBtn3->click();
    else
        w.close();
    const bool closes = how != "Durdur";
    QVERIFY(w.isVisible());
    QVERIFY(!w.Durdur->isEnabled());
    QTRY_COMPARE(w.statusBar()->currentMessage(),
                 closes ? Tfrmgiris::kStoppingText : Tfrmgiris::kStopText);
    QTRY_VERIFY_WITH_TIMEOUT(!w.running(), 20000);
    QCOMPARE(w.isVisible(), !closes);
    QVERIFY(!w.NorviControl1.isLinked());
    QVERIFY(!norvi.state()["write_mode"].toBool());
    const qsizetype written = norviCredentials(norvi).size();
    // The terminal after the silent one is served at the same time.
    QVERIFY2(written < 1000 && (silentFirst || written >= 1), qPrintable(QString::number(written)));
    QVERIFY2(w.Memo5->toPlainText().endsWith(
                 "\nİşlem durduruldu: sonraki personele ve terminallere dokunulmadı."),
             qPrintable(w.Memo5->toPlainText()));
    QVERIFY(!w.Durdur->isEnabled());
    QVERIFY(w.BitBtn1->isEnabled() && w.BitBtn2->isEnabled());
    QVERIFY2(own.prompt.entries().isEmpty(), qPrintable(own.prompt.texts().join('\n')));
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
