#pragma once
// The terminal definition window: the table terminaller, editable row by row.

#include "grid_columns.h"
#include "ui_tfrmterminaltanimlama.h"

#include <QDialog>

class Prompt;
class QMenu;
class TfrmDMMYSQL;

namespace cardpush {

// The controls are those of tfrmterminaltanimlama.ui: the grid DBGrid3 and the actions of its
// popup menu, BaglantiKontrol1 "Bağlantı Kontrol" and SeciliKaydiSil1 "Seçili Kaydı Sil".
class TfrmTerminalTanimlama : public QDialog, public Ui::TfrmTerminalTanimlama {
public:
    TfrmTerminalTanimlama(TfrmDMMYSQL& dm, Prompt& prompt, QWidget* parent = nullptr);

    // "Bağlantı Kontrol": tries to reach the terminal of the current row and says how it went.
    void BaglantiKontrol1Click();
    // "Seçili Kaydı Sil": deletes the current row, after asking.
    void SeciliKaydiSil1Click();
    // A new row with its defaults at row (insert key; moving down from the last row appends).
    void insertTerminal(int row);
    // Clicking the check box of row: flipped and posted at once.
    void toggleChoice(int row);
    // The grid's current row, -1 when none.
    int currentRow() const;

    // What the form does not hold: the grid's columns and its popup menu.
    GridColumns* dsterminaller;
    QMenu* PopupMenu1;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Posts pending edits and puts the cursor back on row, column after the table re-reads.
    bool postAndStay(int row, int column);
    // quietly: without posting the row the cursor leaves.
    void setCurrentCell(int row, int column, bool quietly = false);

    TfrmDMMYSQL& dm_;
    Prompt& prompt_;
    bool posting_ = false;
};

} // namespace cardpush
