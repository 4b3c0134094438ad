// selvanor-screenshots OUTPUT_FOLDER: every SelvanoR window, with a few sample terminals, for
// the user guide.

#include "console_prompt.h"
#include "delivered_records.h"
#include "first_start.h"
#include "log_database.h"
#include "run_log.h"
#include "shoot.h"
#include "status_book.h"
#include "terminal_registry.h"
#include "terminal_status_page.h"
#include "window_set.h"

#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Every sample shares terminal number 1, serial port 1 at 9600 baud, network port 5005 and the
// same password, so only the name, the connection kind and the address tell the three rows apart.
TerminalRecord sampleTerminal(const char* name, const char* tip, const char* ip) {
    TerminalRecord t;
    t.terminalNo = QStringLiteral("1");
    t.name = QString::fromUtf8(name);
    t.tip = QLatin1String(tip);
    t.comPort = QStringLiteral("1");
    t.comBaud = QStringLiteral("9600");
    t.ip = QLatin1String(ip);
    t.netPort = QStringLiteral("5005");
    t.password = QStringLiteral("0");
    return t;
}

// Two hourly runs in "Son aktarımlar": at nine a terminal that did not answer, at ten one that
// had no new records.
void sampleRunLog(const QString& folder) {
    // Written through a LogDatabase on the same folder that the windows later read, so "Son
    // aktarımlar" finds these rows.
    LogDatabase log(folder);
    RunLog runLog(log);
    const QDateTime nine(QDate(2026, 12, 14), QTime(9, 5, 1));
    struct Run {
        int hour;
        const char* id;
        const char* name;
        int records;
        const char* cause;
    };
    // The hour is an offset from nine: 0 gives a run in the nine o'clock batch and 1 a run in the
    // ten o'clock batch.
    const Run runs[] = {{0, "1", "Giriş Kapısı", 148, nullptr},
                        {0, "2", "Üretim Çıkış", 0, "Terminal zamanında cevap vermedi."},
                        {0, "3", "Yemekhane", 61, nullptr},
                        {1, "1", "Giriş Kapısı", 23, nullptr},
                        {1, "2", "Üretim Çıkış", 97, nullptr},
                        {1, "3", "Yemekhane", 0, nullptr}};
    // The counter runs on across all six runs, so each run starts where the one before ended: 5
    // seconds for a run with a cause, 2 otherwise. The first run goes from 9:05:01 to 9:05:03, the
    // second from 9:05:03 to 9:05:08 and the third from 9:05:08 to 9:05:10; after them second is
    // 9, so the fourth starts at 10:05:10.
    int second = 0;
    for (const Run& run : runs) {
        RunLogRow row;
        row.started = nine.addSecs(run.hour * 3600 + second);
        second += run.cause ? 5 : 2;
        row.ended = nine.addSecs(run.hour * 3600 + second);
        row.terminalId = QLatin1String(run.id);
        row.terminal = QString::fromUtf8(run.name);
        row.recordsRead = run.records;
        row.linesAppended = run.records;
        // A cause always means failed; without one, any records mean done and zero records mean
        // noData. At nine this makes the second run failed, and at ten the canteen's run noData.
        row.result = run.cause ? RunLog::failed() : run.records ? RunLog::done() : RunLog::noData();
        row.cause = run.cause ? QString::fromUtf8(run.cause) : QString();
        runLog.add(row);
    }
}

// "Terminal Durumu" after a check: the entrance terminal answers, the production exit does not,
// the canteen's log is nearly full; the entrance's punches per day over the last 30 days, one
// working day without any.
void sampleStatus(const QString& folder) {
    LogDatabase log(folder);
    const QDateTime checked(QDate(2026, 12, 14), QTime(10, 30, 12));
    TerminalFacts entrance;
    entrance.rowId = QStringLiteral("1");
    entrance.address = QStringLiteral("192.168.0.100:5005");
    entrance.checked = checked;
    entrance.reachable = true;
    entrance.informed = true;
    entrance.info.serial = QStringLiteral("SV2411-0042");
    entrance.info.model = QStringLiteral("SVR100");
    entrance.info.firmware = QStringLiteral("2.4.1");
    // Each pair is a count beside its limit; the canteen's 93120 of 100000 below is what makes its
    // log nearly full.
    entrance.info.users = {412, 3000};
    entrance.info.fingerprints = {798, 6000};
    entrance.info.cards = {405, 3000};
    entrance.info.passwords = {12, 3000};
    entrance.info.records = {18240, 100000};
    entrance.info.lastPosition = 18252;
    entrance.clockAhead = 14;
    // Only an address, a check time and a cause are given; reachable, informed and info keep their
    // defaults, as for a terminal that did not answer.
    TerminalFacts exit;
    exit.rowId = QStringLiteral("2");
    exit.address = QStringLiteral("192.168.0.101:5005");
    exit.checked = checked;
    exit.cause = QStringLiteral("Terminal zamanında cevap vermedi.");
    // The canteen starts as a copy of the entrance, so it is reachable and informed with the same
    // counts, and then gets its own row, serial device address, serial, record figures and clock
    // offset.
    TerminalFacts canteen = entrance;
    canteen.rowId = QStringLiteral("3");
    canteen.address = QStringLiteral("/dev/ttyS0");
    canteen.info.serial = QStringLiteral("SV2303-0007");
    canteen.info.records = {93120, 100000};
    canteen.info.lastPosition = 93120;
    canteen.clockAhead = -3;
    StatusBook(log).keep({entrance, exit, canteen});
    DeliveredRecords delivered(log);
    DeliveryUpdate update;
    // The punches are booked under the entrance's serial and row, the same ones kept in the status
    // book, so the status page joins them to that terminal.
    update.terminal = *entrance.info.serial;
    update.rowId = entrance.rowId;
    update.position = 18240;
    const QDate today = QDate::currentDate();
    // Six days back, moved to an earlier day until it is Monday to Friday (Qt's dayOfWeek 1 to 5):
    // a Sunday goes back two days to Friday.
    QDate quiet = today.addDays(-6);
    while (quiet.dayOfWeek() > 5)
        quiet = quiet.addDays(-1);
    // Covers the 40 days before today, today excluded. A weekday other than the quiet one gets
    // 1500 plus (day of month × 37) mod 200, so the 10th gets 1500 + 370 mod 200 = 1670. A
    // Saturday gets 180 and a Sunday nothing. Keys are day counts from a fixed base date.
    for (QDate day = today.addDays(-40); day < today; day = day.addDays(1)) {
        if (day.dayOfWeek() <= 5 && day != quiet)
            update.added[static_cast<int>(QDate(2000, 1, 1).daysTo(day))] =
                1500 + (day.day() * 37) % 200;
        else if (day.dayOfWeek() == 6)
            update.added[static_cast<int>(QDate(2000, 1, 1).daysTo(day))] = 180;
    }
    delivered.markDelivered(update);
}

// The folder must end in a slash, since file names such as "Data.db" are appended to it directly.
bool selvanorWindows(const QString& folder, const QString& out) {
    QString error;
    if (!QDir().mkpath(folder) || !TerminalRegistry::createStore(folder, &error)) {
        QTextStream(stderr) << error << '\n';
        return false;
    }
    {
        // Scoped so that this registry object is gone before the windows open the same store.
        TerminalRegistry registry(folder + QStringLiteral("Data.db"));
        registry.insert(sampleTerminal("Giriş Kapısı", "ethernet", "192.168.0.100"));
        registry.insert(sampleTerminal("Üretim Çıkış", "ethernet", "192.168.0.101"));
        registry.insert(sampleTerminal("Yemekhane", "com", "192.168.0.102"));
    }
    sampleRunLog(folder);
    sampleStatus(folder);
    ConsolePrompt prompt;
    WindowSet windows(folder, prompt);
    Tfrmgiris& main = windows.main;
    Tfrmyeni& editor = windows.editor;
    TEnrollForm& enrollForm = windows.enrollForm;
    Tfrmzil& bellForm = windows.bellForm;
    // The folder an installed program works in, not this run's temporary one.
    main.folderLabel->setText(QStringLiteral("/home/kullanici/.local/share/selvanor/"));

    // Each later shot is written "shoot(...) && ok", so every picture is still taken after one
    // fails, and the result is false if any failed.
    bool ok = shoot(main, out + QStringLiteral("/selvanor-standart.png"));
    main.PageControl1->setCurrentIndex(1);
    ok = shoot(main, out + QStringLiteral("/selvanor-toplu.png")) && ok;
    main.PageControl1->setCurrentWidget(main.runLogPage);
    main.runLogView->setCurrentCell(4, 2); // the run that failed, whole under the table
    ok = shoot(main, out + QStringLiteral("/selvanor-son-aktarimlar.png")) && ok;
    main.PageControl1->setCurrentWidget(main.statusPage);
    ok = shoot(main, out + QStringLiteral("/selvanor-terminal-durumu.png")) && ok;
    main.PageControl1->setCurrentIndex(0);
    // Prepared as for a new terminal and shown through FormShow, so the picture has what the
    // dialog fills in on showing.
    editor.prepareNew();
    editor.FormShow();
    ok = shoot(editor, out + QStringLiteral("/selvanor-terminal-ekle.png")) && ok;
    // Each window is hidden after its picture, so the next shot has only its own window up.
    editor.hide();
    ok = shoot(bellForm, out + QStringLiteral("/selvanor-zil-saatleri.png")) && ok;
    bellForm.hide();
    enrollForm.PageControl1->setCurrentIndex(0);
    ok = shoot(enrollForm, out + QStringLiteral("/selvanor-kayit-tum-data.png")) && ok;
    enrollForm.PageControl1->setCurrentIndex(1);
    ok = shoot(enrollForm, out + QStringLiteral("/selvanor-kayit-tek-data.png")) && ok;
    enrollForm.hide();
    main.hide();
    // The question of a first start in a folder without a terminal list.
    FirstStart firstStart(QStringLiteral("/home/kullanici/selvanor/"), prompt, {});
    ok = shoot(firstStart, out + QStringLiteral("/selvanor-ilk-acilis.png")) && ok;
    return ok;
}

} // namespace

// Returns 2 when the output folder cannot be used or no temporary folder can be made, and 1 when
// any picture fails. The sample store lives in the temporary folder, which QTemporaryDir removes
// on exit.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = outputFolder(app.arguments());
    QTemporaryDir work;
    if (out.isEmpty() || !work.isValid())
        return 2;
    return selvanorWindows(work.path() + QStringLiteral("/"), out) ? 0 : 1;
}
