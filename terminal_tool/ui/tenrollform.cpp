/*
 * Runs the enrollment dialog: each button copies what it needs from the widgets on the window
 * thread, then hands the work to run(), which starts it on a worker with the pages disabled and
 * busy_ set. When the work ends, a done callback runs on the window thread and puts the results
 * into the widgets. The operation objects (SingleUserOperations, WholeTransfer, EnrollFiles,
 * EnrollRowFiller) are made anew for each click around the shared state_, the rows_ view of
 * lvRecord, memo1Sink_ and workPrompt_. TreeRowView runs each list access through runOnUiThread,
 * so the worker never touches lvRecord itself. Closing is refused while busy_ is set.
 */
#include "tenrollform.h"

#include "device_work.h"
#include "enroll_files.h"
#include "single_user.h"
#include "text_escape.h"
#include "whole_transfer.h"
#include "widget_prompt.h"
#include "window_fit.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The list view lvRecord as the operations see it; safe to use from their worker.
class TreeRowView : public EnrollRowView {
public:
    // The tree is not owned; rows_ lives in the form and lvRecord is a child of the form, so the
    // tree outlives this view.
    explicit TreeRowView(QTreeWidget* tree) : tree_(tree) {}

    // Each lambda captures locals by reference and the methods read them after the call, so
    // runOnUiThread has to finish the lambda before it returns.
    void clearRows() override {
        runOnUiThread([&] { tree_->clear(); });
    }
    void addRow(const QStringList& columns) override {
        runOnUiThread([&] {
            // Every new row gets a user-checkable box in column 0 that starts unticked; isTicked
            // and tickAll read and set that same box.
            auto* item = new QTreeWidgetItem(columns);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
            tree_->addTopLevelItem(item);
        });
    }
    int rowCount() const override {
        int count = 0;
        runOnUiThread([&] { count = tree_->topLevelItemCount(); });
        return count;
    }
    QString text(int row, int column) const override {
        QString value;
        // topLevelItem returns null for a row outside 0..rowCount()-1, so callers must pass a row
        // in that range.
        runOnUiThread([&] { value = tree_->topLevelItem(row)->text(column); });
        return value;
    }
    void setText(int row, int column, const QString& text) override {
        runOnUiThread([&] { tree_->topLevelItem(row)->setText(column, text); });
    }
    bool isTicked(int row) const override {
        bool ticked = false;
        runOnUiThread([&] { ticked = tree_->topLevelItem(row)->checkState(0) == Qt::Checked; });
        return ticked;
    }
    // Ticks every row in one pass on the window thread; btnSelectAllClick uses it.
    void tickAll() override {
        runOnUiThread([&] {
            for (int row = 0; row < tree_->topLevelItemCount(); ++row)
                tree_->topLevelItem(row)->setCheckState(0, Qt::Checked);
        });
    }

private:
    QTreeWidget* tree_;
};

// A backup written onto a terminal takes the place of its users of the same numbers: the user
// says yes first (a missing backup is reported by the transfer itself).
bool restoreAgreed(Prompt& prompt, const QString& backup, const QString& terminal) {
    // If the backup file is missing, this returns true without asking, so the transfer runs and
    // reports the missing file itself. The terminal name has its control characters escaped before
    // it goes into the question.
    return !QFileInfo::exists(backup) ||
           prompt.confirm(QStringLiteral("allenroll.fpt dosyasındaki kullanıcılar \"%1\" "
                                         "terminaline yazılacak; terminaldeki aynı numaralı "
                                         "kullanıcıların parmak izi, kart ve şifreleri "
                                         "dosyadakilerle değişecek. Devam edilsin mi?")
                              .arg(escapeControlCharacters(terminal)));
}

// Deleting a user takes its fingerprints, card and password with it: the user says yes first.
// Number 0 stands for every user; that question is asked once they are counted.
bool deletionAgreed(Prompt& prompt, const QString& userId) {
    // The number is trimmed first, so " 12 " is asked about as 12. When namesOneUser rejects the
    // number, this returns true without asking and clearUser decides what happens.
    const QString number = trimmedText(userId);
    return !namesOneUser(number) ||
           prompt.confirm(QStringLiteral("Kullanıcı %1 parmak izi, kart ve şifreleriyle birlikte "
                                         "terminalden silinecek. Devam edilsin mi?")
                              .arg(escapeControlCharacters(number)));
}

} // namespace

TEnrollForm::TEnrollForm(const WindowContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    // setupUi runs inside buildControls and creates lvRecord, PageControl1 and Memo1, so it must
    // come before the lines below that use them.
    buildControls();
    // Only the close button; the window menu keeps the program's icon in the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The row view needs lvRecord, which exists only after buildControls.
    rows_ = std::make_unique<TreeRowView>(lvRecord);
    // The operations' boxes are shown with the pages usable again (they are modal).
    workPrompt_ = std::make_unique<WorkPrompt>(
        context_.prompt, [this](bool held) { PageControl1->setEnabled(!held); });
    // The sink is parented to the form, so Qt deletes it along with the form; memo1Sink_ is a
    // plain pointer that does not own it.
    memo1Sink_ = new MemoSink(Memo1);
    memo1Sink_->setParent(this);
    // FormCreate runs last, once the fingerprint box and the date pickers exist.
    FormCreate();
}

// The destructor is defined here, where TreeRowView and WorkPrompt are complete types, so the
// unique_ptr members can delete them.
TEnrollForm::~TEnrollForm() = default;

void TEnrollForm::buildControls() {
    setupUi(this);
    auto* menus = new QMenuBar(this);
    addHelpMenu(menus, context_.about);
    // A QDialog has no menu bar of its own, so the bar is placed through the dialog's layout.
    dialogLayout->setMenuBar(menus);
    lvRecord->setHeaderLabels(enrollColumnTitles());
    fitColumns();
    // Each cell draws only its right and bottom borders, which makes a grid without doubled lines.
    lvRecord->setStyleSheet(
        QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; border-top: none; "
                       "border-left: none; }"));
    mmoFingerprint->setWordWrapMode(QTextOption::WordWrap);
    // These five edits each have a pair of arrow buttons; see stepWithArrows.
    for (QLineEdit* edit : {edtAttTypeID, edtDeptID, edtGroupID, edtPassZone, edtReserve})
        stepWithArrows(edit);

    // Maps each button to its member handler, so the connections below are made in one loop.
    const std::pair<QPushButton*, void (TEnrollForm::*)()> handlers[] = {
        {btnGetAllEnrollData, &TEnrollForm::btnGetAllEnrollDataClick},
        {btnSetAllEnrollData, &TEnrollForm::btnSetAllEnrollDataClick},
        {btnGetAllEnrollInfo, &TEnrollForm::btnGetAllEnrollInfoClick},
        {SpeedButton1, &TEnrollForm::SpeedButton1Click},
        {btnSelectAll, &TEnrollForm::btnSelectAllClick},
        {btnSaveAll, &TEnrollForm::btnSaveAllClick},
        {btnOpenAll, &TEnrollForm::btnOpenAllClick},
        {btnSaveOne, &TEnrollForm::btnSaveOneClick},
        {btnOpenOne, &TEnrollForm::btnOpenOneClick},
        {btnReadFP, &TEnrollForm::btnReadFPClick},
        {btnWriteFP, &TEnrollForm::btnWriteFPClick},
        {btnClearFP, &TEnrollForm::btnClearFPClick},
        {btnReadPwd, &TEnrollForm::btnReadPwdClick},
        {btnWritePwd, &TEnrollForm::btnWritePwdClick},
        {btnClearPwd, &TEnrollForm::btnClearPwdClick},
        {btnReadCard, &TEnrollForm::btnReadCardClick},
        {btnWriteCard, &TEnrollForm::btnWriteCardClick},
        {btnClearCard, &TEnrollForm::btnClearCardClick},
        {btnGetUserName, &TEnrollForm::btnGetUserNameClick},
        {btnSetUserName, &TEnrollForm::btnSetUserNameClick},
        {btnExtInfoGet, &TEnrollForm::btnExtInfoGetClick},
        {btnExtInfoSet, &TEnrollForm::btnExtInfoSetClick},
        {btnSetPrivilege, &TEnrollForm::btnSetPrivilegeClick},
        {btnClearUser, &TEnrollForm::btnClearUserClick},
        {btnGetUserDetailInfo, &TEnrollForm::btnGetUserDetailInfoClick},
        {btnSetUserDetailInfo, &TEnrollForm::btnSetUserDetailInfoClick},
        {btnGetEnrollByID, &TEnrollForm::btnGetEnrollByIDClick},
        {btnOpenFPData, &TEnrollForm::btnOpenFPDataClick},
        {btnSaveFPData, &TEnrollForm::btnSaveFPDataClick},
    };
    for (const auto& [b, handler] : handlers)
        connect(b, &QPushButton::clicked, this, [this, handler = handler] { (this->*handler)(); });
}

void TEnrollForm::stepWithArrows(QLineEdit* edit) {
    // The arrows beside an edit step its number by 1 between 0 and 100; the edit takes any text.
    const auto step = [edit](int delta) {
        // toInt returns 0 for text that is not a number, so "abc" with Up becomes 1; "150" with
        // Down becomes 100 after clamping.
        edit->setText(QString::number(std::clamp(edit->text().toInt() + delta, 0, 100)));
    };
    // The buttons are found by name: edtDeptID has edtDeptIDUp and edtDeptIDDown. Using the edit
    // as the context object ends the connection when the edit is destroyed.
    connect(findChild<QToolButton*>(edit->objectName() + QStringLiteral("Up")),
            &QToolButton::clicked, edit, [step] { step(1); });
    connect(findChild<QToolButton*>(edit->objectName() + QStringLiteral("Down")),
            &QToolButton::clicked, edit, [step] { step(-1); });
}

void TEnrollForm::showEvent(QShowEvent* event) {
    // placed_ limits the sizing to the first show, so a size or position the user sets later
    // survives hiding and showing again.
    if (!placed_) {
        // The whole content without scroll bars where the screen allows.
        placeOnScreen(*this, content->sizeHint() +
                                 QSize(scrollArea->verticalScrollBar()->sizeHint().width(), 0));
        placed_ = true;
    }
    QDialog::showEvent(event);
}

void TEnrollForm::FormCreate() {
    // The buffer is created at full template size and shown as hex before any read, so writing or
    // saving a fingerprint always has a buffer to work on.
    state_.fingerprint = NewByteVector(FingerprintTemplateSize);
    showFingerprint();
    // The validity dates start at the widest range these two pickers offer until a user's detail
    // is read.
    dtpStartDate->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    dtpEndDate->setDateTime(QDateTime(QDate(2099, 12, 31), QTime(0, 0)));
    PageControl1->setCurrentWidget(TabSheet1);
}

void TEnrollForm::setTerminalName(const QString& name) {
    Label333->setText(name);
}

void TEnrollForm::closeEvent(QCloseEvent* event) {
    // The session stays borrowed until the running operation ends.
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Esc goes through reject, not closeEvent, so both are guarded; this keeps either key from closing
// the window while busy_ is set.
void TEnrollForm::reject() {
    if (!busy_)
        QDialog::reject();
}

Prompt& TEnrollForm::prompt() {
    // Operations get workPrompt_ rather than context_.prompt, so their question boxes can toggle
    // the pages.
    return *workPrompt_;
}

void TEnrollForm::run(std::function<void()> work, std::function<void()> done) {
    // A click that comes while an operation runs is dropped, not queued; the pages are disabled
    // anyway, but the prompt can enable them while a box is shown.
    if (busy_)
        return;
    // busy_ and the disabled pages are set before the worker starts, so a second click or a close
    // attempt is refused right away.
    busy_ = true;
    PageControl1->setEnabled(false);
    runInBackground(
        this, nullptr, false, prompt(), [work = std::move(work)] { withTurkishDeviceErrors(work); },
        [this, done = std::move(done)] {
            // Re-enabling, clearing busy_ and fitting columns happen before done, so done sees a
            // free form and may start another run.
            PageControl1->setEnabled(true);
            busy_ = false;
            // Columns are fitted after every operation, because the worker may have added or
            // changed rows.
            fitColumns();
            if (done)
                done();
        });
}

SingleUserOperations TEnrollForm::singleUser() {
    // State is shared through state_; for example, btnReadFPClick shows state_.fingerprint once
    // the read is done.
    return SingleUserOperations(context_.session, state_, prompt());
}

WholeTransfer TEnrollForm::wholeTransfer(bool lookUpNames) {
    // pdks_ goes into the transfer, and the done callbacks later show pdks_.settings().database in
    // Label5.
    return WholeTransfer(context_.session, state_, *rows_, *memo1Sink_, prompt(), pdks_,
                         lookUpNames);
}

EnrollFiles TEnrollForm::enrollFiles() {
    return EnrollFiles(state_, *rows_, prompt(), context_.programFolder);
}

EnrollRowFiller TEnrollForm::rowFiller(bool lookUpNames) {
    // A null settings pointer is how the filler is told not to look up names.
    return EnrollRowFiller(*rows_, *memo1Sink_, lookUpNames ? &pdks_.settings() : nullptr);
}

void TEnrollForm::fitColumns() {
    // Sixteen columns at a fixed width would push PWD, Card and Privilege out of sight: each
    // takes the width of its title and texts, so all of them show at the window's size.
    for (int column = 0; column < lvRecord->columnCount(); ++column)
        lvRecord->resizeColumnToContents(column);
}

void TEnrollForm::showFingerprint() {
    // The whole buffer is shown as hex, so the box always shows what a write or save would use.
    mmoFingerprint->setPlainText(BytesToHex(state_.fingerprint));
}

void TEnrollForm::readInto(QLineEdit* edit,
                           std::function<std::optional<QString>(SingleUserOperations&)> read) {
    // The result is held in a shared_ptr because the work and done callbacks are separate copies
    // that both need it after readInto returns. An empty optional leaves the edit unchanged.
    auto result = std::make_shared<std::optional<QString>>();
    run(
        [this, result, read = std::move(read)] {
            SingleUserOperations ops = singleUser();
            *result = read(ops);
        },
        [edit, result] {
            if (*result)
                edit->setText(**result);
        });
}

// ---- "TÜM DATA" -------------------------------------------------------------------------

void TEnrollForm::btnGetAllEnrollDataClick() {
    // The tick and the folder are read here on the window thread; the worker gets only these
    // copies.
    const bool lookUp = CheckBox1->isChecked();
    const QString folder = context_.programFolder;
    run(
        [this, lookUp, folder] {
            // The file names are joined straight onto the folder, so programFolder must end with a
            // separator.
            wholeTransfer(lookUp).receiveAll(folder + QStringLiteral("allenroll.fpt"),
                                             folder + QStringLiteral("Settings.ini"));
        },
        [this, lookUp] {
            if (lookUp)
                Label5->setText(pdks_.settings().database);
        });
}

void TEnrollForm::btnSetAllEnrollDataClick() {
    const bool lookUp = CheckBox1->isChecked();
    const QString path = context_.programFolder + QStringLiteral("allenroll.fpt");
    const QString terminal = context_.session.terminalName();
    // The overwrite question is asked from the worker through prompt(), while the pages stay
    // disabled.
    run([this, lookUp, path, terminal] {
        if (restoreAgreed(prompt(), path, terminal))
            wholeTransfer(lookUp).sendAll(path);
    });
}

void TEnrollForm::btnGetAllEnrollInfoClick() {
    const bool lookUp = CheckBox1->isChecked();
    run([this, lookUp] { wholeTransfer(lookUp).listOnly(); });
}

void TEnrollForm::btnGetEnrollByIDClick() {
    const bool lookUp = CheckBox1->isChecked();
    const QString userId = edtDN->text();
    run([this, lookUp, userId] { wholeTransfer(lookUp).oneUser(userId); });
}

void TEnrollForm::SpeedButton1Click() {
    const QString settings = context_.programFolder + QStringLiteral("Settings.ini");
    // Label5 is updated in done, after the worker has filled pdks_.settings().
    run([this, settings] { wholeTransfer(false).pdksNamesIntoRows(settings); },
        [this] { Label5->setText(pdks_.settings().database); });
}

void TEnrollForm::btnSelectAllClick() {
    // Ticking runs directly, not through run; it needs no worker, and the pages are disabled while
    // anything runs.
    rows_->tickAll();
}

void TEnrollForm::btnSaveAllClick() {
    run([this] { enrollFiles().saveAll(); });
}

void TEnrollForm::btnOpenAllClick() {
    const bool lookUp = CheckBox1->isChecked();
    run([this, lookUp] {
        // The filler is made inside the work because its database connection belongs to the worker
        // thread.
        EnrollRowFiller filler = rowFiller(lookUp);
        enrollFiles().openAll(filler);
    });
}

void TEnrollForm::btnSaveOneClick() {
    run([this] { enrollFiles().saveOne(); });
}

void TEnrollForm::btnOpenOneClick() {
    const bool lookUp = CheckBox1->isChecked();
    run([this, lookUp] {
        EnrollRowFiller filler = rowFiller(lookUp);
        enrollFiles().openOne(filler);
    });
}

// ---- "TEK DATA" -------------------------------------------------------------------------

void TEnrollForm::btnReadFPClick() {
    const QString userId = edtDN->text();
    // The combo box index is passed as the finger number, so the first entry is finger 0.
    const int finger = cbbFingerNo->currentIndex();
    run([this, userId, finger] { singleUser().readFingerprint(userId, finger); },
        [this] { showFingerprint(); });
}

void TEnrollForm::btnWriteFPClick() {
    const QString userId = edtDN->text();
    const int finger = cbbFingerNo->currentIndex();
    run([this, userId, finger] { singleUser().writeFingerprint(userId, finger); });
}

void TEnrollForm::btnClearFPClick() {
    const QString userId = edtDN->text();
    const int finger = cbbFingerNo->currentIndex();
    run([this, userId, finger] { singleUser().clearFingerprint(userId, finger); });
}

void TEnrollForm::btnReadPwdClick() {
    const QString userId = edtDN->text();
    // The read goes through readInto, so edtPassword changes only when a value comes back.
    readInto(edtPassword, [userId](SingleUserOperations& ops) { return ops.readPassword(userId); });
}

void TEnrollForm::btnWritePwdClick() {
    const QString userId = edtDN->text();
    const QString password = edtPassword->text();
    run([this, userId, password] { singleUser().writePassword(userId, password); });
}

void TEnrollForm::btnClearPwdClick() {
    const QString userId = edtDN->text();
    run([this, userId] { singleUser().clearPassword(userId); });
}

void TEnrollForm::btnReadCardClick() {
    const QString userId = edtDN->text();
    readInto(edtCardID, [userId](SingleUserOperations& ops) { return ops.readCard(userId); });
}

void TEnrollForm::btnWriteCardClick() {
    const QString userId = edtDN->text();
    const QString card = edtCardID->text();
    run([this, userId, card] { singleUser().writeCard(userId, card); });
}

void TEnrollForm::btnClearCardClick() {
    const QString userId = edtDN->text();
    run([this, userId] { singleUser().clearCard(userId); });
}

void TEnrollForm::btnGetUserNameClick() {
    const QString userId = edtDN->text();
    readInto(edtUserName, [userId](SingleUserOperations& ops) { return ops.readUserName(userId); });
}

void TEnrollForm::btnSetUserNameClick() {
    const QString userId = edtDN->text();
    const QString name = edtUserName->text();
    run([this, userId, name] { singleUser().writeUserName(userId, name); });
}

void TEnrollForm::btnExtInfoGetClick() {
    const QString userId = edtDN->text();
    readInto(edtExtInfo, [userId](SingleUserOperations& ops) { return ops.readExtInfo(userId); });
}

void TEnrollForm::btnExtInfoSetClick() {
    const QString userId = edtDN->text();
    const QString text = edtExtInfo->text();
    run([this, userId, text] { singleUser().writeExtInfo(userId, text); });
}

void TEnrollForm::btnSetPrivilegeClick() {
    const QString userId = edtDN->text();
    // The privilege is the combo box index, in the order of cbbPrivilege's entries.
    const int index = cbbPrivilege->currentIndex();
    run([this, userId, index] { singleUser().setPrivilege(userId, index); });
}

void TEnrollForm::btnClearUserClick() {
    const QString userId = edtDN->text();
    run([this, userId] {
        // The deletion question is asked on the worker, before any delete is sent.
        if (deletionAgreed(prompt(), userId))
            singleUser().clearUser(userId);
    });
}

void TEnrollForm::btnGetUserDetailInfoClick() {
    const QString userId = edtDN->text();
    auto result = std::make_shared<std::optional<UserDetail>>();
    run([this, userId, result] { *result = singleUser().readDetail(userId); },
        [this, result] {
            // An empty result, when nothing was read, leaves every field as it was.
            if (!*result)
                return;
            const UserDetail& d = **result;
            edtPassword->setText(d.password);
            edtCardID->setText(d.cardId);
            edtUserName->setText(d.userName);
            edtExtInfo->setText(d.extInfo);
            // Index 1 means enabled and index 0 disabled; btnSetUserDetailInfoClick reads it back
            // the same way, as it does for cbbValidPeriod.
            cbbUserEnable->setCurrentIndex(d.enabled ? 1 : 0);
            edtAttTypeID->setText(d.attTypeId);
            edtGroupID->setText(d.groupId);
            edtDeptID->setText(d.deptId);
            edtPassZone->setText(d.passZone);
            cbbLockControl->setCurrentIndex(d.lockControl);
            cbbValidPeriod->setCurrentIndex(d.validPeriod ? 1 : 0);
            dtpStartDate->setDate(d.validFrom);
            dtpEndDate->setDate(d.validTo);
            // The fingerprint box is redrawn from state_ as well, after the fields are filled.
            showFingerprint();
        });
}

void TEnrollForm::btnSetUserDetailInfoClick() {
    const QString userId = edtDN->text();
    const int privilegeIndex = cbbPrivilege->currentIndex();
    // The whole record is gathered on the window thread and copied into the work lambda, so the
    // worker reads no widgets. The privilege travels separately, from cbbPrivilege.
    UserDetail typed;
    typed.password = edtPassword->text();
    typed.cardId = edtCardID->text();
    typed.userName = edtUserName->text();
    typed.extInfo = edtExtInfo->text();
    typed.enabled = cbbUserEnable->currentIndex() == 1;
    typed.attTypeId = edtAttTypeID->text();
    typed.deptId = edtDeptID->text();
    typed.groupId = edtGroupID->text();
    typed.passZone = edtPassZone->text();
    typed.lockControl = cbbLockControl->currentIndex();
    typed.validPeriod = cbbValidPeriod->currentIndex() == 1;
    typed.validFrom = dtpStartDate->date();
    typed.validTo = dtpEndDate->date();
    run([this, userId, privilegeIndex, typed] {
        singleUser().writeDetail(userId, privilegeIndex, typed);
    });
}

void TEnrollForm::btnSaveFPDataClick() {
    run([this] { enrollFiles().saveFingerprint(); });
}

void TEnrollForm::btnOpenFPDataClick() {
    // The buffer is shown again only in done, once the file has been read into state_.
    run([this] { enrollFiles().openFingerprint(); }, [this] { showFingerprint(); });
}
