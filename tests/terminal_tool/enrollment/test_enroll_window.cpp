// The enrollment window itself: its controls and defaults, and a few handlers driven against
// an emulated terminal through the main window's session.
#include "enroll_fixture.h"
#include "scripted_prompt.h"
#include "terminal_registry.h"
#include "window_set.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace enroll_test;

namespace {

// User 1 has no password, card or fingers; user 5 has privilege 16 and fingers 0 and 3, whose
// templates are fingerprintTemplate(50) and fingerprintTemplate(53) by the fixture's number * 10 +
// k rule.
const QList<TerminalUser> kUsers = {
    {"1", "Bir", 1, "", "", {}},
    {"5", "Şule", 16, "1234", "998877", {0, 3}},
};

// The program's windows on a temporary program folder with an empty terminal list.
struct Windows {
    // Members are built in declaration order, so the temporary folder exists before its path is
    // taken, the store is created in it, and only then is the WindowSet built on that folder and
    // prompt; moving a member above the one it reads would hand it an empty value.
    QTemporaryDir dir;
    QString folder = dir.path() + "/";
    // The result is kept only so that createStore runs before the windows are constructed.
    bool store = TerminalRegistry::createStore(folder, nullptr);
    ScriptedPrompt prompt;
    WindowSet set{folder, prompt};
    Tfrmgiris& main = set.main;
    TEnrollForm& form = set.enrollForm;
};

// Processes events while polling isBusy, for at most 20 seconds; a timeout returns false so the
// caller's QVERIFY fails instead of hanging.
bool settle(const TEnrollForm& form) {
    return QTest::qWaitFor([&] { return !form.isBusy(); }, 20000);
}

} // namespace

class TestEnrollWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // No terminal is connected here; only the state right after construction is checked.
    void controlsAndDefaults() {
        Windows w;
        TEnrollForm& f = w.form;
        f.setTerminalName("Merkez Bina");
        QCOMPARE(f.windowTitle(), QStringLiteral("Parmak/Kart/Yüz Tanımları"));
        QCOMPARE(f.Label333->text(), QStringLiteral("Merkez Bina"));
        QVERIFY(f.Label333->font().bold());
        QCOMPARE(f.PageControl1->currentWidget(), f.TabSheet1);
        QCOMPARE(f.PageControl1->tabText(0), QStringLiteral("TÜM DATA"));
        QCOMPARE(f.PageControl1->tabText(1), QStringLiteral("TEK DATA"));
        QCOMPARE(f.edtDN->text(), QStringLiteral("1"));
        QCOMPARE(f.cbbFingerNo->count(), 10);
        QCOMPARE(f.cbbFingerNo->currentText(), QStringLiteral("0"));
        QCOMPARE(f.cbbPrivilege->currentText(), QStringLiteral("User"));
        QCOMPARE(f.cbbPrivilege->itemText(4), QStringLiteral("Customer"));
        QCOMPARE(f.cbbUserEnable->currentText(), QStringLiteral("Hayır"));
        // Index -1 means the lock control box starts with no entry chosen.
        QCOMPARE(f.cbbLockControl->currentIndex(), -1);
        QCOMPARE(f.cbbLockControl->itemText(3), QStringLiteral("Kilit 1 ve 2"));
        QCOMPARE(f.cbbValidPeriod->currentText(), QStringLiteral("Hayır"));
        QCOMPARE(f.btnGetUserName->text(), QStringLiteral("Oku"));
        QCOMPARE(f.btnExtInfoSet->text(), QStringLiteral("Yaz"));
        QCOMPARE(f.dtpStartDate->dateTime(), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
        QCOMPARE(f.dtpEndDate->dateTime(), QDateTime(QDate(2099, 12, 31), QTime(0, 0)));
        QCOMPARE(f.dtpStartDate->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm"));
        for (QLineEdit* e :
             {f.edtAttTypeID, f.edtDeptID, f.edtGroupID, f.edtPassZone, f.edtReserve})
            QCOMPARE(e->text(), QStringLiteral("0"));
        // 498 zero bytes, each written as two hex digits and a space, give 1494 characters.
        QCOMPARE(f.mmoFingerprint->toPlainText(), QStringLiteral("00 ").repeated(498));
        QVERIFY(!f.CheckBox1->isChecked());
        QCOMPARE(f.lvRecord->columnCount(), 16);
        QCOMPARE(f.lvRecord->headerItem()->text(15), QStringLiteral("Privilege"));
        // QVERIFY2 prints the button's text, so a failure names the button that is visible.
        for (QPushButton* hidden :
             {f.btnGetUserDetailInfo, f.btnSetUserDetailInfo, f.btnGetEnrollByID, f.btnOpenFPData,
              f.btnSaveFPData, f.btnGetAllEnrollInfo, f.SpeedButton1, f.btnSelectAll, f.btnSaveAll,
              f.btnOpenAll, f.btnSaveOne, f.btnOpenOne})
            QVERIFY2(hidden->isHidden(), qPrintable(hidden->text()));
        QVERIFY(!f.btnReadFP->isHidden());
    }

    // Right after start, finger 3 sends a template of zeros at 1494..1991.
    void writeFingerprintRightAfterStart() {
        Windows w;
        EmulatorProcess emulator;
        // The form's handlers use the main window's session, so connecting that session is what
        // lets them reach the emulator.
        QVERIFY(startAndConnect(emulator, w.main.session(), stateWith(kUsers)));
        // Index 3 is finger 3; nothing has been read yet, so the buffer still holds the default
        // zero template.
        w.form.cbbFingerNo->setCurrentIndex(3);
        w.form.btnWriteFPClick();
        // The click returns while the work is still running; settle then waits for it to finish.
        QVERIFY(w.form.isBusy());
        QVERIFY(settle(w.form));
        QCOMPARE(w.prompt.texts(), QStringList({"set fp: Sucess"}));
        const QJsonObject fingers = userIn(emulator.state(), "1").value("fingerprints").toObject();
        QCOMPARE(fingers.value("3").toString(), hexOf(NewByteVector(FingerprintTemplateSize)));
    }

    // The detail read fills the fields and the fingerprint text; what is typed into that text
    // is never sent.
    void detailReadFillsControls() {
        Windows w;
        EmulatorProcess emulator;
        QVERIFY(startAndConnect(emulator, w.main.session(), stateWith(kUsers)));
        // The blanks are trimmed for the request, while the field keeps the text as typed.
        w.form.edtDN->setText(" 5 ");
        w.form.btnGetUserDetailInfoClick();
        QVERIFY(settle(w.form));
        // A successful read shows no message at all.
        QVERIFY(w.prompt.texts().isEmpty());
        QCOMPARE(w.form.edtPassword->text(), QStringLiteral("1234"));
        QCOMPARE(w.form.edtCardID->text(), QStringLiteral("998877"));
        QCOMPARE(w.form.edtUserName->text(), QStringLiteral("Şule"));
        QCOMPARE(w.form.edtDeptID->text(), QStringLiteral("3"));
        QCOMPARE(w.form.cbbUserEnable->currentText(), QStringLiteral("Evet"));
        QCOMPARE(w.form.cbbValidPeriod->currentText(), QStringLiteral("Evet"));
        // Lock control is set to its first entry even though the user's JSON carries no
        // lock_control value.
        QCOMPARE(w.form.cbbLockControl->currentIndex(), 0);
        QCOMPARE(w.form.dtpEndDate->date(), QDate(2030, 12, 31));
        QCOMPARE(w.form.edtDN->text(), QStringLiteral(" 5 "));
        // The fingerprint text shows finger 0 of user 5, fingerprintTemplate(5 * 10 + 0).
        QCOMPARE(w.form.mmoFingerprint->toPlainText(), BytesToHex(fingerprintTemplate(50)));

        // The edited text does not reach the buffer: user 1 receives the template read for user 5,
        // not FF FF.
        w.form.mmoFingerprint->setPlainText("FF FF");
        w.form.edtDN->setText("1");
        w.form.btnWriteFPClick();
        QVERIFY(settle(w.form));
        QCOMPARE(userIn(emulator.state(), "1").value("fingerprints").toObject().value("0"),
                 QJsonValue(hexOf(fingerprintTemplate(50))));
    }

    // "ab" in Dept ID: the conversion's error box, nothing written, the terminal idle again.
    void detailWriteRefusesDeptText() {
        Windows w;
        EmulatorProcess emulator;
        QVERIFY(startAndConnect(emulator, w.main.session(), stateWith(kUsers)));
        w.form.edtDN->setText("5");
        w.form.edtUserName->setText("Başka");
        w.form.edtDeptID->setText("ab");
        w.form.btnSetUserDetailInfoClick();
        // settle also covers the error path, so the form must leave its busy state after the error
        // box.
        QVERIFY(settle(w.form));
        QCOMPARE(w.prompt.texts(ScriptedPrompt::Kind::Error),
                 QStringList({"'ab' is not a valid integer value"}));
        QCOMPARE(userIn(emulator.state(), "5").value("name").toString(), QStringLiteral("Şule"));
        // A comm_status of 0 shows the terminal was set idle again after the refused write.
        QCOMPARE(emulator.state().value("comm_status").toInt(), 0);
        QVERIFY(w.form.PageControl1->isEnabled());
    }

    // Receive all into the program folder's allenroll.fpt, then send all ticks every row.
    void receiveAllThenSendAll() {
        Windows w;
        EmulatorProcess emulator;
        QVERIFY(startAndConnect(emulator, w.main.session(), stateWith(kUsers)));
        w.form.btnGetAllEnrollDataClick();
        QVERIFY(settle(w.form));
        QCOMPARE(w.prompt.texts(), QStringList({"Tüm data alındı...."}));
        QVERIFY(QFile::exists(w.folder + "allenroll.fpt"));
        // One row per user, in the order of the emulator's user list, so row 1 is user 5.
        QCOMPARE(w.form.lvRecord->topLevelItemCount(), 2);
        QCOMPARE(w.form.lvRecord->topLevelItem(1)->text(3), QStringLiteral("Y"));
        QCOMPARE(w.form.lvRecord->topLevelItem(1)->checkState(0), Qt::Unchecked);
        // QTRY_COMPARE polls, because Memo1 is filled after the handler's work has settled; each
        // line is the number and then the name.
        QTRY_COMPARE(w.form.Memo1->toPlainText(), QStringLiteral("1 Bir\n5 Şule"));

        w.prompt.clear();
        // Answering yes lets send all get past its confirmation question; without this answer
        // nothing would be sent.
        w.prompt.answerConfirm(true);
        w.form.btnSetAllEnrollDataClick();
        QVERIFY(settle(w.form));
        QCOMPARE(w.prompt.texts(ScriptedPrompt::Kind::Message),
                 QStringList({"Tüm data cihaza yüklendi..."}));
        // Every row is ticked once sending is done, although none was ticked after receiving.
        for (int row = 0; row < 2; ++row)
            QCOMPARE(w.form.lvRecord->topLevelItem(row)->checkState(0), Qt::Checked);
    }
};

// QTEST_MAIN starts a full widget application, which the windows need.
QTEST_MAIN(TestEnrollWindow)
#include "test_enroll_window.moc"
