#include "tfrmgiris.h"

#include "app_shell.h"
#include "terminal_definitions.h"
#include "tfrmterminaltanimlama.h"
#include "tfrmveritabaniayarlari.h"
#include "widget_prompt.h"
#include "window_fit.h"

#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>

namespace cardpush {

namespace {

const QString kCaption = QStringLiteral(
    " SelvanoR/Norvi/Miro/Pelto/SelvanoR yüz için PDKS'den cihaza kart/şifre/yüz yükle v1.0.2 "
    "[Quenvar]");
// The size the window was designed at; it opens so where the screen allows.
constexpr QSize kDesignedSize(1100, 680);

// A grid's selected row stays visible when the grid loses the focus.
void keepSelectionShown(QTableView* grid) {
    QPalette palette = grid->palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    grid->setPalette(palette);
}

} // namespace

Tfrmgiris::Tfrmgiris(TfrmDMMYSQL& dm, const QString& programFolder, Prompt* prompt, QWidget* parent)
    : QMainWindow(parent), dm_(dm), programFolder_(programFolder),
      ownPrompt_(prompt ? nullptr : std::make_unique<WidgetPrompt>(this, kCaption.trimmed())),
      prompt_(prompt ? *prompt : *ownPrompt_) {
    buildControls();
    FormCreate();
}

Tfrmgiris::~Tfrmgiris() = default;

void Tfrmgiris::setWindows(TfrmTerminalTanimlama* definitions) {
    frmTerminalTanimlama = definitions;
}

void Tfrmgiris::buildControls() {
    setupUi(this);
    dsper = new GridColumns(&dm_.qryper,
                            {{QStringLiteral("kartno"), QStringLiteral("Kart No")},
                             {QStringLiteral("isim"), QStringLiteral("İsim")},
                             {QStringLiteral("kartid"), QStringLiteral("Kart Id")},
                             {QStringLiteral("grupad"), QStringLiteral("Grup")},
                             {QStringLiteral("bolumad"), QStringLiteral("Bölüm")}},
                            this);
    DBGrid2->setModel(dsper);
    dscihaz = new GridColumns(&dm_.qrycihaz,
                              {{QStringLiteral("ad"), QStringLiteral("Cihaz Adı")},
                               {QStringLiteral("Source"), QStringLiteral("Ip Adres")},
                               {QStringLiteral("Baudrate_Remote_Port"), QStringLiteral("Port")},
                               {QStringLiteral("cihaztipi"), QStringLiteral("Cihaz tipi")}},
                              this);
    DBGrid1->setModel(dscihaz);
    for (QTableView* grid : {DBGrid2, DBGrid1}) {
        keepSelectionShown(grid);
        grid->viewport()->installEventFilter(this);
    }
    addHelpMenu(menuBar(),
                AboutText{QStringLiteral("cardpush"),
                          QStringLiteral("PDKS'deki personelin kartlarını ve şifrelerini "
                                         "terminallere yükler ya da terminallerden siler."),
                          programFolder_});

    for (QComboBox* combo : lookupCombos())
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { filterChanged(); });
    // "kartno" takes effect with the next change of the text or of another filter.
    for (QRadioButton* radio :
         {RadioButton5, RadioButton6, RadioButton7, RadioButton4, RadioButton8})
        connect(radio, &QRadioButton::clicked, this, [this] { filterChanged(); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { filterChanged(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(Durdur, &QPushButton::clicked, this, [this] { DurdurClick(); });
    connect(BitBtn3, &QPushButton::clicked, this, &QWidget::close);
    connect(TerminalTanimlama1, &QAction::triggered, this, [this] { TerminalTanimlama1Click(); });
    connect(VeritabaniAyarlari1, &QAction::triggered, this, [this] { VeritabaniAyarlari1Click(); });
}

std::array<QComboBox*, 6> Tfrmgiris::lookupCombos() const {
    return {NxValComboBox1, NxValComboBox2, NxValComboBox3,
            NxValComboBox4, NxValComboBox5, NxValComboBox6};
}

void Tfrmgiris::FormCreate() {
    NorviControl1.StartControl();
    connectAndFillLists();
}

void Tfrmgiris::connectAndFillLists() {
    setWindowTitle(kCaption);
    const std::optional<QString> suffix =
        ConnectDatabase(dm_, programFolder_ + QStringLiteral("Settings.ini"), prompt_);
    if (!suffix)
        return; // the settings cannot be used: no suffix, the lists stay empty
    setWindowTitle(kCaption + *suffix);
    // Without a connection every list would report the same failure again: the warning said
    // it once, and the settings dialog follows.
    if (dm_.MyConnection1.isOpen())
        fillLookupLists();
}

void Tfrmgiris::fillLookupLists() {
    const std::array<LookupList, 6> lists = LoadLookupLists(dm_, prompt_);
    const std::array<QComboBox*, 6> combos = lookupCombos();
    for (std::size_t i = 0; i < combos.size(); ++i) {
        const QSignalBlocker quiet(combos[i]);
        combos[i]->clear();
        for (int entry = 0; entry < lists[i].names.size(); ++entry)
            combos[i]->addItem(lists[i].names[entry], lists[i].ids[entry]);
    }
}

bool Tfrmgiris::reconnect(QString* reason) {
    if (dm_.MyConnection1.isOpen())
        return true;
    if (!dm_.reopen(reason))
        return false;
    setWindowTitle(kCaption + captionSuffix(PdksSettings::read(dm_.settingsPath)));
    fillLookupLists();
    FormShow();
    return true;
}

bool Tfrmgiris::databaseReady(const QString& action) {
    QString reason;
    if (reconnect(&reason))
        return true;
    prompt_.warning(
        QStringLiteral("\"%1\" için PDKS veritabanına bağlı olmak gerekiyor: personel ve "
                       "terminaller oradan okunur.\n")
            .arg(action) +
        reason + QStringLiteral("\nBağlantı ayarları: Tanımlar > Veritabanı Ayarları."));
    return false;
}

void Tfrmgiris::filterChanged() {
    if (!dm_.MyConnection1.isOpen()) {
        reconnect(nullptr); // connected, the window is filled again, following the filters
        return;
    }
    LoadPersonnel();
}

PersonnelFilter Tfrmgiris::currentFilter() const {
    PersonnelFilter filter;
    filter.status = RadioButton5->isChecked()   ? PersonnelStatus::All
                    : RadioButton7->isChecked() ? PersonnelStatus::Passive
                                                : PersonnelStatus::Active;
    filter.searchColumn = RadioButton3->isChecked()   ? SearchColumn::Kartno
                          : RadioButton8->isChecked() ? SearchColumn::Kartid
                                                      : SearchColumn::Ad;
    filter.searchText = Edit1->text();
    const std::array<QComboBox*, 6> combos = lookupCombos();
    for (std::size_t i = 0; i < combos.size(); ++i) {
        bool isId = false;
        const qint64 id = combos[i]->currentData().toString().toLongLong(&isId);
        if (combos[i]->currentIndex() > 0 && isId)
            filter.lookupIds[i] = id;
    }
    return filter;
}

void Tfrmgiris::LoadPersonnel() {
    if (!dm_.MyConnection1.isOpen())
        return; // said once at start; the settings dialog is the way on
    if (const std::optional<int> count = ::LoadPersonnel(dm_, currentFilter(), prompt_))
        kayitsayisi->setText(QString::number(*count));
    // A reopened list stands on its first person, who is then the selected one.
    if (dsper->rowCount() > 0)
        DBGrid2->setCurrentIndex(dsper->index(0, 0));
    fitColumns(DBGrid2, 1);
}

bool Tfrmgiris::LoadChosenTerminals() {
    if (!dm_.MyConnection1.isOpen() || !::LoadChosenTerminals(dm_, prompt_))
        return false;
    fitColumns(DBGrid1, 0); // long terminal names give way to "Cihaz tipi"
    return true;
}

bool Tfrmgiris::eventFilter(QObject* watched, QEvent* event) {
    // A grid that got wider or narrower shares its width out again (a scroll bar coming or
    // going changes only the height).
    if (event->type() == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->size().width() !=
            static_cast<QResizeEvent*>(event)->oldSize().width()) {
        if (watched == DBGrid2->viewport())
            fitColumns(DBGrid2, 1);
        else if (watched == DBGrid1->viewport())
            fitColumns(DBGrid1, 0);
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tfrmgiris::VeritabaniAyarlari1Click() {
    TfrmVeritabaniAyarlari dialog(programFolder_ + QStringLiteral("Settings.ini"), prompt_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    connectAndFillLists();
    FormShow();
}

void Tfrmgiris::TerminalTanimlama1Click() {
    if (!databaseReady(QStringLiteral("Terminal Tanımlama")))
        return;
    hide();
    frmTerminalTanimlama->exec();
    show(); // becoming visible again reloads the personnel and the chosen terminals
}

void Tfrmgiris::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return; // restored from the task bar: not a new showing
    if (!centred_) {
        centred_ = true;
        // As designed where it fits; on a smaller desktop (1366x768, or 1920x1080 at 150 %) as
        // much as there is, title bar and frame included.
        placeOnScreen(*this, kDesignedSize);
        // A first start without a reachable database goes on to its settings, over the window.
        if (!dm_.MyConnection1.isOpen())
            QTimer::singleShot(0, this, [this] { VeritabaniAyarlari1Click(); });
    }
    FormShow();
}

void Tfrmgiris::FormShow() {
    LoadPersonnel();
    LoadChosenTerminals();
    if (!enrollData_)
        enrollData_.emplace(355, 0);
}

} // namespace cardpush
