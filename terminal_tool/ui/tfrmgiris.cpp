#include "tfrmgiris.h"

#include "log_database.h"
#include "options.h"
#include "prompt.h"
#include "run_log.h"
#include "tenrollform.h"
#include "terminal_registry.h"
#include "text_escape.h"
#include "text_formats.h"
#include "tfrmdm.h"
#include "tfrmyeni.h"
#include "tfrmzil.h"
#include "widget_prompt.h"
#include "window_fit.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <optional>

namespace {
const QString kConnect = QStringLiteral("BAGLAN");
const QString kDisconnect = QStringLiteral("BAGLANTI_KES");
// The grid's columns in their order, with their titles.
const QStringList kGridColumns = {QStringLiteral("Terminal"), QStringLiteral("Tip"),
                                  QStringLiteral("IP")};
// The size the window was designed at; it opens so where the screen allows.
constexpr QSize kOriginalSize(780, 817);
// The range of ProgressBar1 while no work runs, as the bar is made.
constexpr int kIdleBarMaximum = 100;
} // namespace

Tfrmgiris::Tfrmgiris(TfrmDM& dm, Prompt& prompt, const QString& programFolder)
    : dm_(dm), prompt_(prompt), programFolder_(programFolder), sessionWork_(this, prompt) {
    buildControls();
}

Tfrmgiris::~Tfrmgiris() = default;

void Tfrmgiris::setWindows(Tfrmyeni* editor, TEnrollForm* enrollForm, Tfrmzil* bellForm) {
    editor_ = editor;
    enrollForm_ = enrollForm;
    bellForm_ = bellForm;
    if (!editor_)
        return;
    // A new row leaves the list on its first row, a changed one on that row.
    connect(editor_, &Tfrmyeni::terminalAdded, this, [this] { requeryList(); });
    connect(editor_, &Tfrmyeni::terminalSaved, this, [this](const QString& id) {
        requeryList();
        selectTerminalRow(rowOfTerminal(id));
    });
}

WindowContext Tfrmgiris::context() {
    return WindowContext{dm_, session_, prompt_, programFolder_, aboutText()};
}

void Tfrmgiris::buildControls() {
    setupUi(this);
    DBGrid1->setModel(dm_.qrycihaz);
    PopupMenu1 = new QMenu(this);
    erminaldeTanmlTmParmakizleriniSil1 =
        PopupMenu1->addAction(QStringLiteral("Terminalde Tanımlı Tüm Parmakizlerini Sil"));
    sessionWork_.setControls({BitBtn4, BitBtn5, BitBtn6, BitBtn7, BitBtn8, BitBtn9, BitBtn10,
                              BitBtn11, erminaldeTanmlTmParmakizleriniSil1});
    statusLabel = new QLabel(this);
    folderLabel = new QLabel(this);
    memo3Sink = new MemoSink(Memo3);
    memo3Sink->setParent(this);
    memo4Sink = new MemoSink(Memo4);
    memo4Sink->setParent(this);
    addHelpMenu(menuBar(), aboutText());
    statusBar()->addWidget(statusLabel, 1);
    // The folder shares the bar with the status text. A long folder name is clipped rather than
    // widening the window; its tip shows it whole.
    statusBar()->addPermanentWidget(folderLabel, 1);
    folderLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folderLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The pages take the room before the record memo; the run log's detail box shows a few
    // lines under its table.
    pagesAndRecords->setStretchFactor(0, 3);
    pagesAndRecords->setStretchFactor(1, 1);
    runLogDetail->setMaximumHeight(runLogDetail->fontMetrics().lineSpacing() * 4);
    runLogView->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    wire(BitBtn1, &Tfrmgiris::BitBtn1Click);
    wire(BitBtn2, &Tfrmgiris::BitBtn2Click);
    wire(BitBtn3, &Tfrmgiris::BitBtn3Click);
    wire(BitBtn4, &Tfrmgiris::BitBtn4Click);
    wire(BitBtn5, &Tfrmgiris::BitBtn5Click);
    wire(BitBtn6, &Tfrmgiris::BitBtn6Click);
    wire(BitBtn7, &Tfrmgiris::BitBtn7Click);
    wire(BitBtn8, &Tfrmgiris::BitBtn8Click);
    wire(BitBtn9, &Tfrmgiris::BitBtn9Click);
    wire(BitBtn10, &Tfrmgiris::BitBtn10Click);
    wire(BitBtn11, &Tfrmgiris::BitBtn11Click);
    wire(BitBtn13, &Tfrmgiris::BitBtn13Click);
    wire(Button2, &Tfrmgiris::Button2Click);
    wire(Button3, &Tfrmgiris::Button3Click);
    connect(erminaldeTanmlTmParmakizleriniSil1, &QAction::triggered, this,
            [this] { runGuarded(prompt_, [this] { erminaldeTanmlTmParmakizleriniSil1Click(); }); });
    connect(runLogView, &QTableWidget::currentCellChanged, this, [this] { showRunLogDetail(); });
    addStatusPage();
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == runLogPage)
            refreshRunLog();
    });
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(pos));
    });
}

void Tfrmgiris::wire(QAbstractButton* button, void (Tfrmgiris::*handler)()) {
    connect(button, &QAbstractButton::clicked, this, [this, handler] {
        runGuarded(prompt_,
                   [this, handler] { withTurkishDeviceErrors([&] { (this->*handler)(); }); });
    });
}

void Tfrmgiris::showEvent(QShowEvent* event) {
    if (!centred_ && screen()) {
        placeOnScreen(*this, kOriginalSize);
        centred_ = true;
    }
    QMainWindow::showEvent(event);
}

void Tfrmgiris::closeEvent(QCloseEvent* event) {
    // A worker still using the session or the windows must not outlive them.
    if (runningBackgroundWork() > 0) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    QCoreApplication::quit();
}

void Tfrmgiris::FormCreate() {
    setWindowTitle(title());
    PageControl1->setCurrentIndex(0);
    folderLabel->setText(programFolder_);
    folderLabel->setToolTip(programFolder_);
    setDeviceButtonsEnabled(false);
    TextFormats& formats = processTextFormats();
    formats.shortDateFormat = QStringLiteral("dd.mm.yyyy");
    formats.longDateFormat = QStringLiteral("dddd, dd mmmm yyyy");
    runGuarded(prompt_, [this] {
        if (!dm_.openDataDb())
            prompt_.warning(QStringLiteral("Data dosyası bulunamadı....."));
        if (!dm_.openLogDb())
            prompt_.warning(QStringLiteral("Log dosyası bulunamadı....."));
        requeryList();
    });
    // The options are read even when the store failed: otherwise the next "Ayarları Kaydet"
    // would overwrite the saved options with unticked boxes.
    runGuarded(prompt_, [this] {
        const Options options = readOptions(settingsFilePath(programFolder_));
        CheckBox1->setChecked(options.veriDosya2);
        CheckBox2->setChecked(options.veriSil);
        CheckBox3->setChecked(options.dorvak);
        CheckBox4->setChecked(options.yeniKayit);
    });
}

AboutText Tfrmgiris::aboutText() const {
    return AboutText{QStringLiteral("SelvanoR"),
                     QStringLiteral("Terminallerden kayıtları alır; terminallerin saatini, zil "
                                    "saatlerini ve parmak, kart ve şifre tanımlarını yönetir."),
                     QDir::toNativeSeparators(programFolder_)};
}

Options Tfrmgiris::currentOptions() const {
    Options options;
    options.veriDosya2 = CheckBox1->isChecked();
    options.veriSil = CheckBox2->isChecked();
    options.dorvak = CheckBox3->isChecked();
    options.yeniKayit = CheckBox4->isChecked();
    return options;
}

void Tfrmgiris::refreshRunLog() {
    if (PageControl1->currentWidget() == runLogPage)
        runGuarded(prompt_, [this] { showRunLog(); });
}

void Tfrmgiris::showRunLog() {
    constexpr int Rows = 200;
    LogDatabase log(programFolder_);
    const QList<RunLogRow> rows = RunLog(log).last(Rows);
    runLogView->setRowCount(0);
    runLogView->setRowCount(static_cast<int>(rows.size()));
    runLogDetail->clear();
    // Newest first, as an administrator looks for the last run.
    for (int i = 0; i < rows.size(); ++i) {
        const RunLogRow& row = rows.at(rows.size() - 1 - i);
        const QStringList cells{row.started.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                                row.ended.toString(QStringLiteral("HH:mm:ss")),
                                escapeControlCharacters(row.terminal),
                                QString::number(row.recordsRead),
                                QString::number(row.linesAppended),
                                QString::number(row.recordsCleared),
                                row.result,
                                escapeControlCharacters(row.cause)};
        // The whole row, for the detail box under the table.
        QString detail =
            QStringLiteral("%1 - %2  %3: okunan %4, eklenen %5, silinen %6; %7")
                .arg(cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6]);
        if (!cells[7].isEmpty())
            detail += QStringLiteral("\nNeden: ") + cells[7];
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            item->setToolTip(c == cells.size() - 1 ? cells.at(c) : QString());
            item->setData(Qt::UserRole, detail);
            runLogView->setItem(i, c, item);
        }
    }
    // Every column but the reason as wide as its texts; the reason takes the rest and wraps.
    runLogView->resizeColumnsToContents();
    runLogView->horizontalHeader()->setStretchLastSection(true);
}

void Tfrmgiris::showRunLogDetail() {
    const QTableWidgetItem* item = runLogView->currentItem();
    runLogDetail->setPlainText(item ? item->data(Qt::UserRole).toString() : QString());
}

void Tfrmgiris::Button2Click() {
    saveOptions(settingsFilePath(programFolder_), currentOptions());
}

void Tfrmgiris::BitBtn1Click() {
    editor_->prepareNew();
    editor_->showModally();
}

void Tfrmgiris::BitBtn2Click() {
    const TerminalRecord row = selectedTerminal();
    // An empty list has no row to change.
    if (row.id.isEmpty())
        return;
    editor_->prepareChange(row, dm_.registry().byId(row.id).has_value());
    editor_->showModally();
}

void Tfrmgiris::BitBtn3Click() {
    const TerminalRecord row = selectedTerminal();
    if (row.id.isEmpty())
        return;
    if (!prompt_.confirm(QStringLiteral("Seçili kaydı Silmek İstiyor musunuz...?")))
        return;
    dm_.registry().remove(row.id);
    requeryList();
}

void Tfrmgiris::BitBtn4Click() {
    if (BitBtn4->text() == kDisconnect) {
        BitBtn4->setText(kConnect);
        setDeviceButtonsEnabled(false);
        session_.clearSessionIp();
        session_.CloseSession();
        return;
    }
    setDeviceButtonsEnabled(false);
    const TerminalRecord row = selectedTerminal();
    // Stays empty when OpenSession raised an error (already shown).
    auto connected = std::make_shared<std::optional<bool>>();
    sessionWork_.run(
        BitBtn4, false,
        [this, row, connected](Prompt&) { *connected = OpenSession(session_, row); },
        [this, connected] {
            if (!connected->has_value())
                return;
            if (**connected) {
                BitBtn4->setText(kDisconnect);
                setDeviceButtonsEnabled(true);
            } else {
                prompt_.message(QStringLiteral("Hata..Bağlantı Kurulamadı...."));
            }
        });
}

TerminalRecord Tfrmgiris::selectedTerminal() const {
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid())
        return TerminalRecord();
    return terminalFromRecord(dm_.qrycihaz->record(current.row()));
}

void Tfrmgiris::selectTerminalRow(int row) {
    if (row < 0 || row >= dm_.qrycihaz->rowCount())
        return;
    const int column = dm_.qrycihaz->record().indexOf(kGridColumns.first());
    DBGrid1->setCurrentIndex(dm_.qrycihaz->index(row, qMax(column, 0)));
    DBGrid1->selectRow(row);
}

int Tfrmgiris::rowOfTerminal(const QString& id) const {
    for (int row = 0; row < dm_.qrycihaz->rowCount(); ++row)
        if (terminalFromRecord(dm_.qrycihaz->record(row)).id == id)
            return row;
    return -1;
}

void Tfrmgiris::requeryList() {
    try {
        dm_.requeryTerminals();
    } catch (...) {
        arrangeGrid();
        throw;
    }
    arrangeGrid();
    selectTerminalRow(0);
}

void Tfrmgiris::arrangeGrid() {
    // Only Terminal, Tip and IP are shown, in that order, whatever the letter case and
    // position of the table's columns.
    QHeaderView* header = DBGrid1->horizontalHeader();
    const QSqlRecord columns = dm_.qrycihaz->record();
    for (int c = 0; c < columns.count(); ++c)
        DBGrid1->setColumnHidden(c, true);
    for (int position = 0; position < kGridColumns.size(); ++position) {
        for (int c = 0; c < columns.count(); ++c) {
            if (columns.fieldName(c).compare(kGridColumns[position], Qt::CaseInsensitive) != 0)
                continue;
            DBGrid1->setColumnHidden(c, false);
            dm_.qrycihaz->setHeaderData(c, Qt::Horizontal, kGridColumns[position]);
            header->moveSection(header->visualIndex(c), position);
            break;
        }
    }
}

BarProgress* Tfrmgiris::newProgress() {
    auto* progress = new BarProgress(ProgressBar1);
    progress->setParent(this);
    return progress;
}

void Tfrmgiris::showWaiting(const QString& terminal) {
    // Until a terminal's first bytes come there is nothing to count: the bar moves without a
    // count and the status bar names the terminal waited for. The bar counts from the first
    // bytes on.
    statusLabel->setText(terminal);
    ProgressBar1->setRange(0, 0);
}

void Tfrmgiris::finishProgress(BarProgress* progress) {
    progress->deleteLater();
    // A bar left without a count (work that could not be counted, or nothing to count) would
    // go on showing work: it gets a count again, and stands empty; the status bar no longer
    // names a terminal.
    ProgressBar1->setRange(0, kIdleBarMaximum);
    ProgressBar1->reset();
    statusLabel->clear();
}

void Tfrmgiris::setDeviceButtonsEnabled(bool enabled) {
    for (QPushButton* b : {BitBtn5, BitBtn6, BitBtn7, BitBtn8, BitBtn9, BitBtn10})
        b->setEnabled(enabled);
}
