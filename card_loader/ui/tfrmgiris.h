#pragma once
// cardpush's main window: the personnel list with its filters, the chosen terminals, the
// credential choices and the log. (SelvanoR's main window has the same name in its own program.)

#include "credential_run.h"
#include "grid_columns.h"
#include "tfrmdmmysql.h"
#include "ui_tfrmgiris.h"

#include <QMainWindow>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class Prompt;

namespace cardpush {

class TfrmTerminalTanimlama;

// The controls are those of tfrmgiris.ui, under their established names: the filters
// NxValComboBox1 to 6 ("Grup", "Bölüm", "Görev", "Servis", "Bölge", "Firma"); search
// RadioButton3 "kartno", RadioButton8 "kartid", RadioButton4 "ad" and Edit1; status
// RadioButton5 "tümü", RadioButton6 "aktif", RadioButton7 "pasif"; the personnel DBGrid2 with
// its count kayitsayisi; the chosen terminals DBGrid1; credential kind RadioButton9 "kart",
// RadioButton10 "sifre"; person scope RadioButton1 "Seçili Personel", RadioButton2 "Listedeki
// personeller"; BitBtn1 "Cihaza Yükle", BitBtn2 "Cihazdan Sil", Durdur (enabled only while a run
// goes on), BitBtn3 "Kapat"; the log Memo5; the menu items TerminalTanimlama1 and
// VeritabaniAyarlari1 of "Tanımlar".
class Tfrmgiris : public QMainWindow, public Ui::Tfrmgiris {
public:
    // Settings.ini is read from programFolder. prompt: where messages go (the window's own
    // message boxes when null).
    Tfrmgiris(TfrmDMMYSQL& dm, const QString& programFolder, Prompt* prompt = nullptr,
              QWidget* parent = nullptr);
    ~Tfrmgiris() override;

    // The terminal definition window, made after this one (WindowSet); "Terminal Tanımlama"
    // shows it.
    void setWindows(TfrmTerminalTanimlama* definitions);
    // Where this window's messages go; the windows made beside it use it too.
    Prompt& prompt() { return prompt_; }

    // The personnel query again, following the filters.
    void LoadPersonnel();
    // The chosen terminals again. False after an error was shown.
    bool LoadChosenTerminals();
    // "Cihaza Yükle": writes the cards or passwords onto the chosen terminals.
    void BitBtn1Click();
    // "Cihazdan Sil": removes them from the chosen terminals, after asking.
    void BitBtn2Click();
    // "Durdur": the run going on stops at the next person, the terminal in hand back in normal
    // operation and let go; closing the window stops it the same way.
    void DurdurClick();
    // "Terminal Tanımlama": the definition window instead of this one, until it closes.
    void TerminalTanimlama1Click();
    // "Veritabanı Ayarları": the settings dialog; once saved, connects again and reloads the
    // look-up lists, the personnel and the chosen terminals. Opens by itself after the first
    // showing when the database could not be reached.
    void VeritabaniAyarlari1Click();

    // The filters as the controls show them now.
    PersonnelFilter currentFilter() const;
    // Passed to every card or password write; made the first time the window is shown.
    std::vector<qint32>* enrollData() { return enrollData_ ? &*enrollData_ : nullptr; }

    // What the form does not hold, under their established names: the grids' columns, the
    // definition window and the terminal control.
    GridColumns* dsper;
    GridColumns* dscihaz;
    TfrmTerminalTanimlama* frmTerminalTanimlama = nullptr;
    // The "SelvanoNorvi" terminal control, never visible.
    TNorviControl NorviControl1;

    // Shown in the status bar when "Durdur" is pressed, and when the window is closed, during
    // a run.
    static const QString kStopText;
    static const QString kStoppingText;
    // A credential run is going on.
    bool running() const { return running_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The parts the form cannot hold: the grids' columns, "Yardım", and the handlers.
    void buildControls();
    // Start-up: the terminal control, the database and the look-up lists.
    void FormCreate();
    // ConnectDatabase, the caption and, when connected, the six look-up lists.
    void connectAndFillLists();
    void fillLookupLists();
    // Each showing: the personnel and the chosen terminals read again.
    void FormShow();
    // A filter changed: the personnel list again, after connecting again (quietly) when the
    // connection is closed.
    void filterChanged();
    // Opens a closed connection again with Settings.ini as it is now (a server that was away may
    // be back) and fills the window again; true when the connection is open. reason: why not.
    bool reconnect(QString* reason);
    // reconnect for an action that needs the database; without a connection a warning says what
    // is missing and where to set it, and the result is false.
    bool databaseReady(const QString& action);
    // "Cihazdan Sil" asks once, naming how many people and terminals; true for "Evet".
    bool removalConfirmed(const CredentialRequest& request);
    void stopRun(const QString& status);
    std::array<QComboBox*, 6> lookupCombos() const;
    // BitBtn1Click and BitBtn2Click (tfrmgiris_credentials.cpp).
    void runCredentials(bool upload);

    TfrmDMMYSQL& dm_;
    QString programFolder_;
    std::unique_ptr<Prompt> ownPrompt_;
    Prompt& prompt_;
    std::optional<std::vector<qint32>> enrollData_;
    // The last SDK connection object, closed, kept between runs.
    std::unique_ptr<TDeviceConnection> sdkConnection_;
    bool centred_ = false;
    bool running_ = false;
    // The progress of the run going on; closing the window cancels it, so the run stops at
    // the next person.
    std::shared_ptr<Progress> runProgress_;
    bool closeAfterRun_ = false;
};

} // namespace cardpush
