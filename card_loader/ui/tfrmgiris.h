#pragma once
// cardpush's main window: the personnel list with its filters, the chosen terminals, the
// credential choices and the log. (SelvanoR's main window has the same name in its own program.)

#include "credential_run.h"
#include "grid_columns.h"
#include "tfrmdmmysql.h"

#include <QMainWindow>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class Prompt;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace cardpush {

class TfrmTerminalTanimlama;

class Tfrmgiris : public QMainWindow {
public:
    // Settings.ini is read from programFolder. prompt: where messages go (the window's own
    // message boxes when null).
    Tfrmgiris(TfrmDMMYSQL& dm, const QString& programFolder, Prompt* prompt = nullptr,
              QWidget* parent = nullptr);
    ~Tfrmgiris() override;

    void LoadPersonnel();
    // False after an error was shown.
    bool LoadChosenTerminals();
    void BitBtn1Click();
    void BitBtn2Click();
    // "Durdur": the run going on stops at the next person, the terminal in hand back in normal
    // operation and let go; closing the window stops it the same way.
    void DurdurClick();
    void TerminalTanimlama1Click();
    // "Veritabanı Ayarları": the settings dialog; once saved, connects again and reloads the
    // look-up lists, the personnel and the chosen terminals. Opens by itself after the first
    // showing when the database could not be reached.
    void VeritabaniAyarlari1Click();

    // The filters as the controls show them now.
    PersonnelFilter currentFilter() const;
    // Passed to every card or password write; made the first time the window is shown.
    std::vector<qint32>* enrollData() { return enrollData_ ? &*enrollData_ : nullptr; }

    // Filters
    QComboBox* NxValComboBox1;
    QComboBox* NxValComboBox2;
    QComboBox* NxValComboBox3;
    QComboBox* NxValComboBox4;
    QComboBox* NxValComboBox5;
    QComboBox* NxValComboBox6;
    // Search: kartno, ad, kartid; status: tümü, aktif, pasif
    QRadioButton* RadioButton3;
    QRadioButton* RadioButton4;
    QRadioButton* RadioButton8;
    QLineEdit* Edit1;
    QRadioButton* RadioButton5;
    QRadioButton* RadioButton6;
    QRadioButton* RadioButton7;
    // Personnel and chosen terminals
    QTableView* DBGrid2;
    QLabel* kayitsayisi;
    QTableView* DBGrid1;
    GridColumns* dsper;
    GridColumns* dscihaz;
    // Credential kind: kart, sifre; person scope: selected, listed
    QRadioButton* RadioButton9;
    QRadioButton* RadioButton10;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* Durdur; // enabled only while a run goes on
    QPlainTextEdit* Memo5;
    QAction* TerminalTanimlama1;
    QAction* VeritabaniAyarlari1;
    TfrmTerminalTanimlama* frmTerminalTanimlama;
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
    void buildControls();
    void FormCreate();
    // ConnectDatabase, the caption and, when connected, the six look-up lists.
    void connectAndFillLists();
    void fillLookupLists();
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
