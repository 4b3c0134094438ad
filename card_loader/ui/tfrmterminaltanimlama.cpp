/*
 * Edits the terminal table in a grid, writing pending rows to the database whenever the cursor
 * leaves a row, the dialog closes, a row is inserted or another row's choice box is ticked; a row
 * the database refuses keeps the cursor. The posting_ flag tells the currentRowChanged handler
 * that the code itself is moving the cursor (after opening, posting, inserting, deleting, toggling
 * or reverting), so such moves post nothing. The event filter takes over Insert, Down on the last
 * row, Ctrl+Delete, Esc with pending edits, and left clicks in the check box column. The
 * connection check runs in the background, its menu item disabled until it ends.
 */
#include "tfrmterminaltanimlama.h"

#include "pick_list_delegate.h"
#include "terminal_definitions.h"
#include "tfrmdmmysql.h"
#include "widget_prompt.h"
#include "window_fit.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSqlRecord>

namespace cardpush {

namespace {

// Tint of the columns that say how to reach a terminal: IP address, port, device number and
// password.
const QColor kPaleGreen(0xCC, 0xFF, 0xCC);
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;

} // namespace

TfrmTerminalTanimlama::TfrmTerminalTanimlama(TfrmDMMYSQL& dm, Prompt& prompt, QWidget* parent)
    : QDialog(parent), dm_(dm), prompt_(prompt) {
    setupUi(this);
    // Only the last column, "secim", is flagged as a check box; eventFilter toggles it with a
    // single click instead of opening an editor.
    dsterminaller = new GridColumns(
        &dm_.tblterminaller,
        {{QStringLiteral("kod"), QStringLiteral("Kod")},
         {QStringLiteral("ad"), QStringLiteral("Terminal Adı")},
         {QStringLiteral("Source"), QStringLiteral("IP Adres"), kPaleGreen},
         {QStringLiteral("Baudrate_Remote_Port"), QStringLiteral("Port"), kPaleGreen, kRight},
         {QStringLiteral("Device_Num"), QStringLiteral("Cihaz No"), kPaleGreen},
         {QStringLiteral("CommPassword"), QStringLiteral("Şifre"), kPaleGreen, kRight},
         {QStringLiteral("serino"), QStringLiteral("SeriNo")},
         {QStringLiteral("aktarimtipi"), QStringLiteral("AktarımTipi")},
         {QStringLiteral("cihaztipi"), QStringLiteral("CihazTipi")},
         {QStringLiteral("modultipi"), QStringLiteral("ModülTipi")},
         {QStringLiteral("secim"), QStringLiteral("Seç"), QColor(), kLeft, true}},
        this);
    DBGrid3->setModel(dsterminaller);
    // Widths are looked up by field name through columnOf, so they follow the column if the list
    // above is reordered.
    DBGrid3->setColumnWidth(dsterminaller->columnOf(QStringLiteral("ad")), 160);
    DBGrid3->setColumnWidth(dsterminaller->columnOf(QStringLiteral("secim")), 40);
    DBGrid3->setItemDelegateForColumn(dsterminaller->columnOf(QStringLiteral("aktarimtipi")),
                                      new PickListDelegate({QStringLiteral("genel")}, this));
    DBGrid3->setItemDelegateForColumn(
        dsterminaller->columnOf(QStringLiteral("cihaztipi")),
        new PickListDelegate({QStringLiteral("Harlonv2"), QStringLiteral("Visora"),
                              QStringLiteral("SelvanoNorvi"), QStringLiteral("Brennsoft"),
                              QStringLiteral("Quillgate")},
                             this));
    DBGrid3->setItemDelegateForColumn(
        dsterminaller->columnOf(QStringLiteral("modultipi")),
        new PickListDelegate({QStringLiteral("pdks"), QStringLiteral("gc-1"),
                              QStringLiteral("gc-2"), QStringLiteral("ymk-2"), QStringLiteral("wc"),
                              QStringLiteral("gc-2p"), QStringLiteral("wc-p")},
                             this));
    DBGrid3->installEventFilter(this);
    DBGrid3->viewport()->installEventFilter(this);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(BaglantiKontrol1);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(SeciliKaydiSil1);
    connect(DBGrid3, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->exec(DBGrid3->viewport()->mapToGlobal(pos)); });
    connect(BaglantiKontrol1, &QAction::triggered, this, [this] { BaglantiKontrol1Click(); });
    connect(SeciliKaydiSil1, &QAction::triggered, this, [this] { SeciliKaydiSil1Click(); });

    // A row is written to the database when the user leaves it; a row the database refuses
    // keeps the cursor, so the user corrects or cancels (Esc) it there.
    connect(DBGrid3->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // A set posting_ means the move is the code's own; an invalid previous index is
                // the first placement; the same row means only the column changed: none of these
                // posts anything.
                if (posting_ || !previous.isValid() || current.row() == previous.row())
                    return;
                // postAndStay already put the cursor on the new cell; on refusal it goes back to
                // the old cell quietly, so that move does not post a second time.
                if (!postAndStay(current.row(), current.column()))
                    setCurrentCell(previous.row(), previous.column(), true);
            });
}

int TfrmTerminalTanimlama::currentRow() const {
    return DBGrid3->currentIndex().row();
}

void TfrmTerminalTanimlama::setCurrentCell(int row, int column, bool quietly) {
    // With no rows there is no cell to move to.
    const int rows = dsterminaller->rowCount();
    if (rows == 0)
        return;
    // The old flag is restored rather than cleared, so a caller that raised posting_ itself keeps
    // it raised after this move.
    const bool wasPosting = posting_;
    posting_ = posting_ || quietly;
    // The row is clamped into the table and a negative column becomes 0: row 7 in a 5-row table
    // lands on row 4.
    DBGrid3->setCurrentIndex(dsterminaller->index(qBound(0, row, rows - 1), qMax(0, column)));
    posting_ = wasPosting;
}

bool TfrmTerminalTanimlama::postAndStay(int row, int column) {
    // Raised so that putting the cursor back after the post is not taken as a row change that
    // posts again; the cursor returns to the given cell whether or not the post succeeded.
    posting_ = true;
    const bool posted = PostTerminalRows(dm_, prompt_);
    setCurrentCell(row, column);
    posting_ = false;
    return posted;
}

void TfrmTerminalTanimlama::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The table is reopened on every showing; posting_ keeps the jump to the first cell from
    // posting.
    centreOnScreen(*this);
    posting_ = true;
    OpenTerminalTable(dm_, prompt_);
    setCurrentCell(0, 0);
    posting_ = false;
}

void TfrmTerminalTanimlama::done(int result) {
    // Edits still pending in the grid are written before the window goes, not dropped; if
    // the database refuses them the window stays so they can be corrected or cancelled (Esc).
    DBGrid3->setFocus(); // an open cell editor hands its text to the row as it loses the focus
    // A refused post returns before QDialog::done, so the dialog stays open with the cursor on the
    // row.
    if (!postAndStay(currentRow(), DBGrid3->currentIndex().column()))
        return;
    QDialog::done(result);
}

void TfrmTerminalTanimlama::insertTerminal(int row) {
    if (!postAndStay(currentRow(), 0))
        return;
    // The bound is rowCount, not rowCount - 1, so a row equal to the count appends after the last
    // row.
    row = qBound(0, row, dsterminaller->rowCount());
    posting_ = true;
    if (tblterminallerNewRecord(dm_, row, prompt_))
        setCurrentCell(row, 0);
    posting_ = false;
}

void TfrmTerminalTanimlama::toggleChoice(int row) {
    const int column = dsterminaller->columnOf(QStringLiteral("secim"));
    posting_ = true;
    ToggleTerminalChoice(dm_, row, prompt_);
    // The cursor stays on the toggled row, in its check box column.
    setCurrentCell(row, column);
    posting_ = false;
}

bool TfrmTerminalTanimlama::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGrid3->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex cell = DBGrid3->indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && cell.isValid() &&
            dsterminaller->column(cell.column()).checkBox) {
            // Leaving another row posts it first, as moving there would.
            if (cell.row() != currentRow() && !postAndStay(cell.row(), cell.column()))
                return true;
            toggleChoice(cell.row());
            // Returning true keeps the view from handling the press as well.
            return true;
        }
    }
    // Keys reach the grid itself only while no cell editor is open.
    if (watched == DBGrid3 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int rows = dsterminaller->rowCount();
        if (key->key() == Qt::Key_Insert) {
            insertTerminal(qMax(0, currentRow()));
            return true;
        }
        // Down on the last row, or in an empty grid, appends a new row instead of doing nothing.
        if (key->key() == Qt::Key_Down && (rows == 0 || currentRow() == rows - 1)) {
            insertTerminal(rows);
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers().testFlag(Qt::ControlModifier)) {
            SeciliKaydiSil1Click();
            return true;
        }
        // Only when edits are pending; otherwise Esc goes on to the grid and the dialog.
        if (key->key() == Qt::Key_Escape && dm_.tblterminaller.isDirty()) {
            // Dropping a new row moves the cursor: that move must not post the row being
            // dropped.
            const int row = currentRow();
            const int column = DBGrid3->currentIndex().column();
            posting_ = true;
            // revertAll drops the pending edits of every row of the table, not only of the current
            // one.
            dm_.tblterminaller.revertAll();
            setCurrentCell(row, column);
            posting_ = false;
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmTerminalTanimlama::SeciliKaydiSil1Click() {
    // With no current row, deletion is tried on row 0.
    const int row = qMax(0, currentRow());
    posting_ = true;
    if (DeleteTerminalRow(dm_, row, prompt_))
        setCurrentCell(row, 0);
    posting_ = false;
}

void TfrmTerminalTanimlama::BaglantiKontrol1Click() {
    const int row = currentRow();
    // No current row means there is no terminal to check.
    if (row < 0)
        return;
    // The row's values are read here and captured by value, so the background check does not read
    // the table.
    const TerminalValues terminal = terminalValuesFromRecord(dm_.tblterminaller.record(row));
    // Disabled so a second check cannot start meanwhile; the completion callback enables it again.
    BaglantiKontrol1->setEnabled(false);
    runInBackground(
        this, nullptr, true, prompt_,
        [this, terminal] { CheckTerminalConnection(terminal, prompt_); },
        [this] { BaglantiKontrol1->setEnabled(true); });
}

} // namespace cardpush
