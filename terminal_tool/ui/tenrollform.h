#pragma once
// The enrollment window: a terminal's whole enrollment to and from a backup file ("TÜM DATA")
// and one user's data ("TEK DATA"), on the session the main window holds open.

#include "enroll_files.h"
#include "enroll_work.h"
#include "pdks_names.h"
#include "ui_tenrollform.h"
#include "whole_transfer.h"
#include "window_context.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class MemoSink;
class Prompt;
class QLineEdit;
class SingleUserOperations;
class WorkPrompt;

// The controls are those of tenrollform.ui under their established names: Label333 above
// PageControl1, whose pages TabSheet1 "TÜM DATA" (lvRecord, Memo1 and the whole-transfer and
// file buttons) and TabSheet2 "TEK DATA" (edtDN and the fields and buttons of one user).
class TEnrollForm : public QDialog, public Ui::TEnrollForm {
public:
    TEnrollForm(const WindowContext& context, QWidget* parent);
    ~TEnrollForm() override;

    // Caption of Label333: the connected terminal's name.
    void setTerminalName(const QString& name);
    // True while an operation runs on its worker; the pages are disabled meanwhile.
    bool isBusy() const { return busy_; }

    void FormCreate();

    // "TÜM DATA"
    // The terminal's whole enrollment into allenroll.fpt ("Tüm ... Datası Al").
    void btnGetAllEnrollDataClick();
    // allenroll.fpt back onto the terminal ("... Datası Gönder").
    void btnSetAllEnrollDataClick();
    // Lists the terminal's users without their details.
    void btnGetAllEnrollInfoClick();
    // Puts the PDKS names into the rows shown.
    void SpeedButton1Click();
    void btnSelectAllClick();
    // The enrollment files of the "userdata" folder: all users, or the ticked one.
    void btnSaveAllClick();
    void btnOpenAllClick();
    void btnSaveOneClick();
    void btnOpenOneClick();

    // "TEK DATA": the user numbered in edtDN; FP is the finger of cbbFingerNo, Pwd the
    // password, Card the card number.
    void btnReadFPClick();
    void btnWriteFPClick();
    void btnClearFPClick();
    void btnReadPwdClick();
    void btnWritePwdClick();
    void btnClearPwdClick();
    void btnReadCardClick();
    void btnWriteCardClick();
    void btnClearCardClick();
    void btnGetUserNameClick();
    void btnSetUserNameClick();
    void btnExtInfoGetClick();
    void btnExtInfoSetClick();
    void btnSetPrivilegeClick();
    // Deletes the user (number 0: every user) from the terminal.
    void btnClearUserClick();
    // The whole user record into the fields, and back.
    void btnGetUserDetailInfoClick();
    void btnSetUserDetailInfoClick();
    // Lists the one user with its details.
    void btnGetEnrollByIDClick();
    // The fingerprint buffer to and from a file.
    void btnSaveFPDataClick();
    void btnOpenFPDataClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    // Opens at the size its pages want, within the screen.
    void showEvent(QShowEvent* event) override;

private:
    // The parts the form cannot hold: "Yardım", the list's columns, the arrows' steps and the
    // handlers.
    void buildControls();
    void stepWithArrows(QLineEdit* edit);
    // Runs work on a worker with both pages disabled; done then runs on the window thread.
    void run(std::function<void()> work, std::function<void()> done = {});
    Prompt& prompt();
    SingleUserOperations singleUser();
    WholeTransfer wholeTransfer(bool lookUpNames);
    EnrollFiles enrollFiles();
    // Made on the worker that uses it: its database connection belongs to that thread.
    EnrollRowFiller rowFiller(bool lookUpNames);
    // Sizes the list's columns to their titles and texts.
    void fitColumns();
    void showFingerprint();
    // A single-field read: the text read goes into edit.
    void readInto(QLineEdit* edit,
                  std::function<std::optional<QString>(SingleUserOperations&)> read);

    WindowContext context_;
    EnrollState state_;
    PdksNames pdks_;
    std::unique_ptr<EnrollRowView> rows_;
    std::unique_ptr<WorkPrompt> workPrompt_;
    MemoSink* memo1Sink_ = nullptr;
    bool busy_ = false;
    bool placed_ = false;
};
