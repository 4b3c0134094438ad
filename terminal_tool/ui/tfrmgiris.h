#pragma once
// SelvanoR's main window. Its handlers are split by subject over several files
// (tfrmgiris_*.cpp); each handler reads its controls, runs one operation and shows the result.

#include "app_shell.h"
#include "device_work.h"
#include "options.h"
#include "terminal_session.h"
#include "ui_tfrmgiris.h"
#include "window_context.h"

#include <QColor>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class Prompt;
class MemoSink;
class BarProgress;
class TfrmDM;
class Tfrmyeni;
class Tfrmzil;
class TEnrollForm;
class TerminalStatusPage;

// The controls are those of tfrmgiris.ui, under their established names (BitBtn1, DBGrid1, ...).
class Tfrmgiris : public QMainWindow, public Ui::Tfrmgiris {
public:
    static QString title() { return QStringLiteral("Selvano (R Serisi) v1.0.2 [Quenvar]"); }
    // The program's icon, drawn like the desktop icon.
    static QIcon icon() { return programIcon(QColor(0x1f, 0x5f, 0xa8), QStringLiteral("R")); }

    // prompt: the dialogs of this window (tests pass a scripted one).
    Tfrmgiris(TfrmDM& dm, Prompt& prompt, const QString& programFolder);
    ~Tfrmgiris() override;

    // The windows created after this one (program entry order); what the editor saved is
    // shown in the list.
    void setWindows(Tfrmyeni* editor, TEnrollForm* enrollForm, Tfrmzil* bellForm);
    // What the secondary windows work with.
    WindowContext context();

    // Start-up steps.
    void FormCreate();
    // "Ayarları Kaydet": the option boxes into Settings.ini, section Options.
    void Button2Click();
    // "Ekle", "Değiştir", "Sil": the terminal list.
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    // "BAGLAN" / "BAGLANTI_KES": opens or closes the link to the selected terminal.
    void BitBtn4Click();
    // "Verileri Aktar": downloads the records of the connected terminal.
    void BitBtn5Click();
    // "Bağlanıp Verileri Aktar": collects from every terminal of the list, one after the other.
    void BitBtn11Click();
    // "işlemi iptal et": stops that collection before its next terminal.
    void BitBtn13Click();
    // "usb dosya->text (veri.txt)": converts a terminal's USB export into veri.txt.
    void Button3Click();
    // "Tarih-Saat Ayarla" and "Tarih-Saat Oku": the terminal's clock.
    void BitBtn6Click();
    void BitBtn7Click();
    // "Admin İptal": deletes the terminal's administrators.
    void BitBtn8Click();
    // "Zil Saatleri(24)" and "PRM/KRT/YÜZ": the bell and enrollment windows.
    void BitBtn9Click();
    void BitBtn10Click();
    // The list's menu entry: deletes every user's data from the connected terminal.
    void erminaldeTanmlTmParmakizleriniSil1Click();

    // The terminal row selected in the grid (empty id when the list is empty).
    TerminalRecord selectedTerminal() const;
    void selectTerminalRow(int row);
    // The grid row of the terminal with this ID, -1 when it is not listed.
    int rowOfTerminal(const QString& id) const;
    // Requeries the terminal list; the grid then stands on its first row. Throws with the
    // database's text (the grid is then empty).
    void requeryList();
    // The option boxes as they are now, saved or not: they steer the downloads.
    Options currentOptions() const;
    // Fills "Son aktarımlar" with the newest rows of the run log.
    void showRunLog();
    // The selected run log row whole in the detail box under the table.
    void showRunLogDetail();
    // Enables or disables BitBtn5 to BitBtn10.
    void setDeviceButtonsEnabled(bool enabled);

    // What "Yardım" > "Hakkında" tells of the program, on every window of it.
    AboutText aboutText() const;

    DeviceSession& session() { return session_; }

    // Controls the form does not hold, under their established names.
    QMenu* PopupMenu1 = nullptr;
    QAction* erminaldeTanmlTmParmakizleriniSil1 = nullptr;
    QLabel* statusLabel = nullptr;            // what runs now ("2/5: Merkez")
    QLabel* folderLabel = nullptr;            // the program folder, in the status bar
    TerminalStatusPage* statusPage = nullptr; // "Terminal Durumu"

    // Memo sinks usable from worker threads.
    MemoSink* memo3Sink = nullptr;
    MemoSink* memo4Sink = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // Closing ends the program; it waits until work running on a worker has ended.
    void closeEvent(QCloseEvent* event) override;

private:
    // The parts the form cannot hold: the list's model, its menu, the status bar, the memos'
    // sinks, "Yardım", and the handlers.
    void buildControls();
    // "Terminal Durumu": its checks run as device work while the link is open (its terminal is
    // asked over it), otherwise beside it.
    void addStatusPage();
    void wire(QAbstractButton* button, void (Tfrmgiris::*handler)());
    void arrangeGrid();
    // After a download: the run log's view follows when it is the page on show.
    void refreshRunLog();
    // A progress for ProgressBar1 that lives on the window thread until the work is over, so
    // the bar's queued updates stay valid; finishProgress empties the bar again, so a full bar
    // never tells of an earlier run.
    BarProgress* newProgress();
    // The work waits for a terminal's first answer: the bar busy, the terminal's name (or
    // "2/5: Merkez" in a collection from all terminals) in the status bar.
    void showWaiting(const QString& terminal);
    void finishProgress(BarProgress* progress);

    TfrmDM& dm_;
    Prompt& prompt_;
    // The progress of the collection from all terminals going on; BitBtn13Click cancels it.
    QPointer<BarProgress> collectionProgress_;
    QString programFolder_;
    DeviceSession session_;
    // The connect, device and bulk buttons and the wipe entry wait while device work runs.
    HeldDeviceWork sessionWork_;
    Tfrmyeni* editor_ = nullptr;
    TEnrollForm* enrollForm_ = nullptr;
    Tfrmzil* bellForm_ = nullptr;
    bool centred_ = false;
};
