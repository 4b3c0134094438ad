// SelvanoR's windows driven as a user drives them, with the real message boxes pressed (the
// window prompt, as the program makes it): no box ends the program, the secondary windows give
// the main window back as it was, and the buttons are free when a closing result shows.

#include "../enrollment/enroll_fixture.h"
#include "../registry/access_file.h"
#include "app_shell.h"
#include "cli/import_commands.h"
#include "device_error.h"
#include "first_start.h"
#include "modal_answerer.h"
#include "terminal_registry.h"
#include "test_files.h"
#include "widget_prompt.h"
#include "window_set.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

using namespace enroll_test;

namespace {

// Notes a request to end the program: what closing the last visible window posts.
class QuitWatch : public QObject {
public:
    QuitWatch() { qApp->installEventFilter(this); }
    ~QuitWatch() override { qApp->removeEventFilter(this); }
    bool quitRequested = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit) {
            quitRequested = true;
            return true; // the test goes on to look at the windows
        }
        return false;
    }
};

const QList<TerminalUser> kUsers = {
    {"3", "Üç", 1, "", "", {0}},
    {"4", "Dört", 1, "", "", {}},
    {"5", "Beş", 1, "", "", {}},
};

// The program's windows on a program folder whose one terminal is an emulator, connected with
// "BAGLAN".
struct Program {
    QTemporaryDir dir;
    QString folder = dir.path() + QLatin1Char('/');
    EmulatorProcess emulator;
    WidgetPrompt prompt{nullptr, Tfrmgiris::title()};
    std::unique_ptr<WindowSet> set;
    Tfrmgiris* main = nullptr;
    Tfrmyeni* editor = nullptr;
    TEnrollForm* enrollForm = nullptr;
    Tfrmzil* bellForm = nullptr;
    ModalAnswerer answerer;
    QuitWatch quit;

    bool start(const QJsonObject& state, const EmulatorOptions& options = {}) {
        if (!TerminalRegistry::createStore(folder, nullptr) || !emulator.start(state, options))
            return false;
        TerminalRegistry(folder + QStringLiteral("Data.db")).insert(emulatorRow(emulator));
        set = std::make_unique<WindowSet>(folder, prompt);
        main = &set->main;
        editor = &set->editor;
        enrollForm = &set->enrollForm;
        bellForm = &set->bellForm;
        answerer.leaveOpen(editor);
        answerer.leaveOpen(enrollForm);
        answerer.leaveOpen(bellForm);
        main->show();
        main->BitBtn4->click();
        const bool connected =
            QTest::qWaitFor([&] { return main->BitBtn4->text() == "BAGLANTI_KES"; }, 20000);
        mainPlace = main->geometry();
        return connected;
    }
    // Presses opener, which shows a secondary window modally; act runs while it is open and the
    // window is closed afterwards, as the user closes it. All of it runs in the application's
    // event loop, as in the program: only there does a closing window end the program.
    void inWindow(QPushButton* opener, QDialog* window, const std::function<void()>& act) {
        QTimer::singleShot(0, opener, [opener, window, act] {
            QTimer::singleShot(0, window, [window, act] {
                act();
                window->close();
            });
            opener->click();
            QCoreApplication::exit(0);
        });
        QCoreApplication::exec();
    }
    // The program still runs with the main window shown again where it was, still connected
    // with its device buttons usable, and the secondary windows closed. Work that showed a box
    // still ends after it (holding the buttons meanwhile), so that end is awaited first.
    bool stillRunning() const {
        return QTest::qWaitFor([] { return runningBackgroundWork() == 0; }, 20000) &&
               !quit.quitRequested && main->isVisible() && main->geometry() == mainPlace &&
               main->BitBtn4->text() == "BAGLANTI_KES" && main->BitBtn4->isEnabled() &&
               main->BitBtn5->isEnabled() && main->BitBtn10->isEnabled() && !editor->isVisible() &&
               !enrollForm->isVisible() && !bellForm->isVisible();
    }
    QRect mainPlace;
};

// Answers a question as a user: 0 Enter, 1 "e" typed (as into another field) and then Enter,
// 2 a click on "Evet". True when the typed letter pressed a button.
bool answerQuestion(QDialog* dialog, int answer) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    bool letterAnswered = false;
    if (answer == 1) {
        QTest::keyClick(box, Qt::Key_E);
        for (const QAbstractButton* b : box->buttons())
            letterAnswered = letterAnswered || b->isDown() || !box->isVisible();
    }
    if (answer == 2)
        box->button(QMessageBox::Yes)->click();
    else if (box->isVisible())
        QTest::keyClick(box, Qt::Key_Return);
    return letterAnswered;
}

bool settle(const TEnrollForm& form) {
    return QTest::qWaitFor([&] { return !form.isBusy(); }, 20000);
}

} // namespace

class TestRealDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setupWindowProgram(*qApp, Tfrmgiris::icon()); }

    // The bell window's messages, pressed with OK.
    void bellWindow_data() {
        QTest::addColumn<bool>("readFirst");
        QTest::addColumn<QString>("result");
        QTest::newRow("send on a fresh window") << false << "HATA!!!! yüklenemedi....";
        QTest::newRow("read, then send") << true << "Zil saatleri yüklendi";
    }
    void bellWindow() {
        QFETCH(bool, readFirst);
        QFETCH(QString, result);
        Program p;
        QVERIFY(p.start(EmulatorProcess::defaultState()));
        Tfrmzil* bells = p.bellForm;
        const auto waitIdle = [] {
            return QTest::qWaitFor([] { return runningBackgroundWork() == 0; }, 20000);
        };
        QStringList freeAtBox;
        p.answerer.beforeAnswer([&] {
            for (QPushButton* b : {bells->Button1, bells->Button2, bells->BitBtn1})
                freeAtBox << (b->isEnabled() ? "free" : "held");
        });
        p.inWindow(p.main->BitBtn9, bells, [&] {
            if (readFirst) {
                bells->Button1->click();
                QVERIFY(waitIdle());
            }
            bells->Button2->click();
            QVERIFY(waitIdle());
        });
        QVERIFY(p.stillRunning());
        QVERIFY2(p.answerer.seen().contains(Tfrmgiris::title() + ": " + result),
                 qPrintable(p.answerer.seen().join('\n')));
        QVERIFY(!freeAtBox.isEmpty());
        QCOMPARE(freeAtBox.filter("held"), QStringList());
    }

    // A message on each page of the enrollment window, pressed with OK over usable pages. The
    // list shows every column, the last ones too, when the window opens and after the work.
    void enrollWindow_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("button"); // 0 receive all, 1 send all, 2 password read
        QTest::addColumn<QString>("result");
        QTest::newRow("TÜM DATA, receive all") << 0 << 0 << "Tüm data alındı....";
        QTest::newRow("TÜM DATA, send without a backup")
            << 0 << 1 << "Önce cihazdan tüm datayı alınız....";
        QTest::newRow("TEK DATA, password read") << 1 << 2 << "get Password: Fail";
    }
    void enrollWindow() {
        QFETCH(int, page);
        QFETCH(int, button);
        QFETCH(QString, result);
        // Twelve users: the serial numbers of the rows reach two digits.
        QList<TerminalUser> users = kUsers;
        for (int n = 6; users.size() < 12; ++n)
            users.append(
                {QString::number(n), QStringLiteral("Kullanıcı %1").arg(n), 1, "", "", {}});
        Program p;
        QVERIFY(p.start(stateWith(users)));
        TEnrollForm* form = p.enrollForm;
        form->edtDN->setText("99");
        QStringList freeAtBox;
        p.answerer.beforeAnswer(
            [&] { freeAtBox << (form->PageControl1->isEnabled() ? "free" : "held"); });
        // Where the list's last column ends, and the width the list shows; each column as wide
        // as its title and texts (the serial number not clipped on the first read).
        QStringList columnsEnd;
        const auto lookAtColumns = [&] {
            const QHeaderView* header = form->lvRecord->header();
            const int last = header->count() - 1;
            const int end = header->sectionPosition(last) + header->sectionSize(last);
            const int shown = form->lvRecord->viewport()->width();
            columnsEnd << (end <= shown ? QStringLiteral("all shown")
                                        : QStringLiteral("%1 > %2").arg(end).arg(shown));
            const QAbstractItemView* list = form->lvRecord;
            for (int c = 0; c <= last; ++c)
                if (header->sectionSize(c) < list->sizeHintForColumn(c))
                    columnsEnd << QStringLiteral("column %1 clipped").arg(c);
        };
        p.inWindow(p.main->BitBtn10, form, [&] {
            lookAtColumns();
            form->PageControl1->setCurrentIndex(page);
            const QList<QPushButton*> buttons{form->btnGetAllEnrollData, form->btnSetAllEnrollData,
                                              form->btnReadPwd};
            buttons.at(button)->click();
            QVERIFY(settle(*form));
            form->PageControl1->setCurrentIndex(0);
            lookAtColumns();
        });
        QVERIFY(p.stillRunning());
        QCOMPARE(p.answerer.seen(), QStringList{Tfrmgiris::title() + ": " + result});
        QCOMPARE(freeAtBox, QStringList{"free"});
        QCOMPARE(columnsEnd, QStringList({"all shown", "all shown"}));
        if (button == 0)
            QCOMPARE(form->lvRecord->topLevelItemCount(), users.size());
    }

    // One refused write in the middle, once the question is answered: its message names the
    // user and is pressed, the later users are written, one closing message tells what was
    // and was not written, and the terminal is idle again.
    void sendAllWithRefusedWrite() {
        Program p;
        QVERIFY(p.start(stateWith({}),
                        EmulatorOptions{"sdk", false, {"--refuse", "set_user_data:1:4"}}));
        std::vector<UserPtr> users;
        for (const char* number : {"3", "4", "5"}) {
            UserPtr u = CoUserExt();
            u->EnrollNumber = number;
            u->Enrolls.front().EnrollNumber = number;
            users.push_back(u);
        }
        users[1]->UserName = "Dört";
        QVERIFY(CoEnrollFile()->SaveAllEnrolls(p.folder + "allenroll.fpt", users));
        p.answerer.press(QMessageBox::Yes);
        p.inWindow(p.main->BitBtn10, p.enrollForm, [&] {
            p.enrollForm->btnSetAllEnrollData->click();
            QVERIFY(settle(*p.enrollForm));
        });
        QVERIFY(p.stillRunning());
        QCOMPARE(p.answerer.seen(),
                 QStringList({
                     "UYARI: allenroll.fpt dosyasındaki kullanıcılar \"Merkez\" "
                     "terminaline yazılacak; terminaldeki aynı numaralı kullanıcıların "
                     "parmak izi, kart ve şifreleri dosyadakilerle değişecek. Devam "
                     "edilsin mi?",
                     Tfrmgiris::title() + ": set all enroll data fail: kullanıcı 4 (Dört)",
                     Tfrmgiris::title() + ": 2 kullanıcı cihaza yazıldı; yazılamayan 1 "
                                          "kullanıcı: 4 (Dört).",
                 }));
        const QJsonObject after = p.emulator.state();
        QVERIFY(!userIn(after, "3").isEmpty());
        QVERIFY(userIn(after, "4").isEmpty());
        QVERIFY(!userIn(after, "5").isEmpty());
        QCOMPARE(after.value("comm_status").toInt(), 0);
    }

    // Every question that deletes or overwrites answers "Hayır" unless "Evet" is pressed: its
    // default button (Enter), and a bare letter typed while it is up answers nothing. User
    // number 0 names every user, and the question says how many.
    void deleteUser_data() {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<int>("answer"); // 0 Enter, 1 "e" then Enter, 2 "Evet" pressed
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("result"); // empty: none
        QTest::addColumn<int>("usersLeft");
        const QString all = "Kullanıcı ID 0, terminaldeki TÜM kullanıcıları seçer: 3 kullanıcı "
                            "parmak izi, kart ve şifreleriyle birlikte terminalden silinecek. "
                            "Devam edilsin mi?";
        const QString four = "Kullanıcı 4 parmak izi, kart ve şifreleriyle birlikte terminalden "
                             "silinecek. Devam edilsin mi?";
        QTest::newRow("0, Enter") << " 0 " << 0 << all << QString() << 3;
        QTest::newRow("0, a letter typed") << " 0 " << 1 << all << QString() << 3;
        QTest::newRow("0, Evet") << " 0 " << 2 << all
                                 << "Terminaldeki tüm kullanıcılar (3 kullanıcı) silindi." << 0;
        QTest::newRow("4, a letter typed") << "4" << 1 << four << QString() << 3;
        QTest::newRow("4, Evet") << "4" << 2 << four << "Clear one user: Success" << 2;
    }
    void deleteUser() {
        QFETCH(QString, userId);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QString, result);
        QFETCH(int, usersLeft);
        Program p;
        QVERIFY(p.start(stateWith(kUsers)));
        bool letterAnswered = false;
        p.answerer.handle(
            [&](QDialog* dialog) { letterAnswered = answerQuestion(dialog, answer); });
        p.enrollForm->edtDN->setText(userId);
        QStringList questions;
        p.answerer.beforeAnswer([&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                questions << box->text();
        });
        p.inWindow(p.main->BitBtn10, p.enrollForm, [&] {
            p.enrollForm->PageControl1->setCurrentIndex(1);
            p.enrollForm->btnClearUser->click();
            QVERIFY(settle(*p.enrollForm));
        });
        QVERIFY(p.stillRunning());
        QCOMPARE(questions.value(0), question);
        QVERIFY(!letterAnswered);
        QCOMPARE(p.answerer.seen().size(), result.isEmpty() ? 1 : 2);
        if (!result.isEmpty())
            QCOMPARE(p.answerer.seen().last(), Tfrmgiris::title() + ": " + result);
        QCOMPARE(p.emulator.state().value("users").toArray().size(), usersLeft);
    }

    // The terminal's deletion from the list asks first; only "Evet" deletes it: not Enter (the
    // default button), nor an "e" typed while the question is up (as in "Şube" typed into
    // another field).
    void deleteTerminal_data() {
        QTest::addColumn<int>("answer"); // as answerQuestion
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Enter") << 0 << false;
        QTest::newRow("a letter typed") << 1 << false;
        QTest::newRow("Evet") << 2 << true;
    }
    void deleteTerminal() {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        Program p;
        QVERIFY(p.start(EmulatorProcess::defaultState()));
        bool letterAnswered = false;
        p.answerer.handle(
            [&](QDialog* dialog) { letterAnswered = answerQuestion(dialog, answer); });
        p.main->BitBtn3->click();
        QCOMPARE(p.answerer.seen(), QStringList{"UYARI"});
        QVERIFY(!letterAnswered);
        QCOMPARE(TerminalRegistry(p.folder + "Data.db").list().isEmpty(), deleted);
        QCOMPARE(p.main->DBGrid1->model()->rowCount(), deleted ? 0 : 1);
    }

    // While the terminal has not answered yet, the bar moves without a count and the status bar
    // names the terminal waited for; both are empty again once the download ended.
    void waitingForTheTerminal() {
        QJsonObject slow = stateWith({});
        slow["faults"] = QJsonObject{{"delay_ms", 400}};
        Program p;
        QVERIFY(p.start(slow));
        p.main->BitBtn5->click();
        QCoreApplication::processEvents();
        QCOMPARE(p.main->ProgressBar1->minimum(), 0);
        QCOMPARE(p.main->ProgressBar1->maximum(), 0);
        QCOMPARE(p.main->statusLabel->text(), QStringLiteral("Merkez"));
        QVERIFY(p.answerer.waitForAnswered(1, 20000));
        QVERIFY(p.stillRunning());
        QCOMPARE(p.main->statusLabel->text(), QString());
        QVERIFY(p.main->ProgressBar1->maximum() > 0);
        QCOMPARE(p.main->ProgressBar1->value(), p.main->ProgressBar1->minimum() - 1);
    }

    // A new folder asks once how to begin. Its default button (Enter) makes the empty terminal
    // list, taking over an old installation lists its terminals, and either way the window then
    // starts without a warning and stores what "Ekle", "Kaydet" add. "Vazgeç" makes nothing.
    void firstStart_data() {
        QTest::addColumn<int>("answer"); // 0 Enter, 1 "Eski kurulumdan al", 2 "Vazgeç"
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("default button") << 0 << QStringList{"Yeni Kapı"};
        QTest::newRow("old installation")
            << 1 << QStringList{"Giriş Kapısı", "Yemekhane", "Yeni Kapı"};
        QTest::newRow("Vazgeç") << 2 << QStringList();
    }
    void firstStart() {
        QFETCH(int, answer);
        QFETCH(QStringList, listed);
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/yeni/");
        const QString old = dir.path() + QStringLiteral("/eski/");
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(old));
        using C = AccessColumn;
        QVERIFY(writeFileBytes(
            old + "Data.mdb", accessDatabase("Terminal",
                                             {{"ID", C::Long},
                                              {"TerminalNo", C::Long},
                                              {"Terminal", C::Text},
                                              {"Tip", C::Text},
                                              {"Ip", C::Text},
                                              {"NetPort", C::Long}},
                                             {{7, 1, "Giriş Kapısı", "ethernet", "10.0.0.5", 5005},
                                              {8, 2, "Yemekhane", "ethernet", "10.0.0.6", 5005}})));
        WidgetPrompt prompt(nullptr, Tfrmgiris::title());
        ModalAnswerer answerer;
        answerer.handle([answer](QDialog* dialog) {
            auto* question = qobject_cast<FirstStart*>(dialog);
            QVERIFY(question);
            if (answer == 0)
                QTest::keyClick(question, Qt::Key_Return);
            else if (answer == 1)
                QTimer::singleShot(0, question->importButton, &QPushButton::click);
            else
                question->cancelButton->click();
        });
        if (answer == 1) {
            answerer.choose(old + "Data.mdb");
            answerer.accept(); // what was taken over
        }
        const ImportOld importOld = [&](const QString& from, Prompt& said, LineSink& out) {
            return importOldInstallation(folder, from, said, out);
        };
        const bool started = setUpStore(folder, prompt, importOld);
        QCOMPARE(started, answer != 2);
        QCOMPARE(QFile::exists(folder + "Data.db"), started);
        QCOMPARE(QFile::exists(folder + "Log.db"), started);
        if (!started)
            return;
        const int asked = int(answerer.seen().size());
        if (answer == 1)
            QVERIFY2(answerer.seen().last().contains("2 terminal eklendi"),
                     qPrintable(answerer.seen().join('\n')));
        WindowSet windows(folder, prompt);
        windows.main.show();
        answerer.handle([](QDialog* editor) {
            auto* e = qobject_cast<Tfrmyeni*>(editor);
            e->nameEdit->setText("Yeni Kapı");
            e->BitBtn2->click();
        });
        windows.main.BitBtn1->click();
        QCOMPARE(answerer.seen().size(), asked + 1); // the editor, and no box at all
        QStringList names;
        for (const TerminalRecord& t : TerminalRegistry(folder + "Data.db").list())
            names << t.name;
        QCOMPARE(names, listed);
        QCOMPARE(windows.dm.qrycihaz->rowCount(), listed.size());
    }

    // The editor's warning pressed, then the editor closed with its button and with the
    // window's close.
    void editor_data() {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Kapat") << true;
        QTest::newRow("title bar") << false;
    }
    void editor() {
        QFETCH(bool, byButton);
        Program p;
        QVERIFY(p.start(EmulatorProcess::defaultState()));
        p.inWindow(p.main->BitBtn1, p.editor, [&] {
            p.editor->BitBtn2->click(); // no name: the warning
            if (byButton)
                p.editor->Button1->click();
        });
        QVERIFY(p.stillRunning());
        QCOMPARE(p.answerer.seen(), QStringList{"UYARI: Terminal Adını Giriniz."});
    }

    // The closing result shows over free buttons; standard buttons speak Turkish; a failure of
    // the link reads in Turkish.
    void mainWindow() {
        Program p;
        QVERIFY(p.start(EmulatorProcess::defaultState()));
        QStringList freeAtBox;
        p.answerer.beforeAnswer([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            freeAtBox << QStringLiteral("%1 %2 %3")
                             .arg(p.main->BitBtn4->isEnabled())
                             .arg(p.main->BitBtn5->isEnabled())
                             .arg(box && box->buttons().size() == 1 ? box->buttons().first()->text()
                                                                    : QString());
        });
        p.main->BitBtn5->click();
        QVERIFY(p.answerer.waitForAnswered(1, 20000));
        QCOMPARE(p.answerer.seen(),
                 QStringList{Tfrmgiris::title() + ": Cihazdan alınacak veri yok."});
        QCOMPARE(freeAtBox, QStringList{"1 1 Tamam"});
        // Once the work has ended the bar tells nothing of it: empty, not running.
        QVERIFY(QTest::qWaitFor([] { return runningBackgroundWork() == 0; }, 20000));
        QVERIFY(p.main->ProgressBar1->maximum() > p.main->ProgressBar1->minimum());
        QCOMPARE(p.main->ProgressBar1->value(), p.main->ProgressBar1->minimum() - 1);

        // As after a bulk run, which leaves the link closed.
        p.main->session().CloseSession();
        p.main->BitBtn7->click();
        QVERIFY(p.answerer.waitForAnswered(2, 20000));
        QCOMPARE(p.answerer.seen().last(),
                 Tfrmgiris::title() + ": " +
                     DeviceError(DeviceError::Kind::Io, QString()).userText());
        QVERIFY(p.stillRunning());
    }
};

QTEST_MAIN(TestRealDialogs)
#include "test_real_dialogs.moc"
