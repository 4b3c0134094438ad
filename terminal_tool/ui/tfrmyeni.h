#pragma once
// The terminal editor "Terminal Ekle-Değiştir": adds a row to table Terminal or changes the
// selected one. It lives as long as the program, so its boxes keep what the last use left.

#include "terminal_session.h"
#include "ui_tfrmyeni.h"
#include "window_context.h"

#include <QDialog>
#include <functional>

// The controls are those of tfrmyeni.ui: nameEdit ("Cihaz", Terminal), numberEdit ("Cihaz No",
// TerminalNo), ComboBox1 ("Bağlantı Tipi", Tip), GroupBox1 "com port" with comPortEdit
// (ComPort) and baudEdit (ComBaud), GroupBox2 "tcp/ip" with ipEdit (Ip), tcpPortEdit (NetPort)
// and passwordEdit (Sifre), BitBtn2 "Kaydet" and Button1 "Kapat".
class Tfrmyeni : public QDialog, public Ui::Tfrmyeni {
    Q_OBJECT
public:
    Tfrmyeni(const WindowContext& context, QWidget* parent);

    // "Ekle": "tcp/ip" chosen with its box, password "0", empty name, mode "yeni".
    void prepareNew();
    // "Değiştir" on the selected row: mode "guncelle", both boxes hidden, then filled from the
    // row when the lookup found it (found false: the boxes keep their last contents). "Kaydet"
    // writes to this row.
    void prepareChange(const TerminalRecord& selected, bool found);
    // Shows the editor modally; when modalHook is set it runs instead of the event loop
    // (the editor is shown, the hook acts on it, and the editor is hidden afterwards).
    void showModally();
    std::function<void(Tfrmyeni&)> modalHook;

    // Makes the connection-type box a pure choice list.
    void FormShow();
    // Shows the group box of the chosen connection type.
    void ComboBox1Change();
    // "Kaydet": stores the row (a new one, or the one being changed) and closes.
    void BitBtn2Click();
    // "Kapat": closes without storing.
    void Button1Click();

    QString mode; // "yeni" or "guncelle"

Q_SIGNALS:
    // A new row was stored.
    void terminalAdded(const QString& id);
    // The row being changed was stored.
    void terminalSaved(const QString& id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showGroups(bool com, bool tcp);

    WindowContext context_;
    TerminalRecord changing_;
};
