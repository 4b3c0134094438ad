#include "tfrmyeni.h"

#include "prompt.h"
#include "terminal_registry.h"
#include "tfrmdm.h"
#include "widget_prompt.h"
#include "window_fit.h"

#include <QGroupBox>
#include <QMenuBar>

namespace {
const QString kNew = QStringLiteral("yeni");
const QString kUpdate = QStringLiteral("guncelle");
const QString kComChoice = QStringLiteral("comport");
const QString kTcpChoice = QStringLiteral("tcp/ip");
const QString kUsbChoice = QStringLiteral("usb");
const QString kComTip = QStringLiteral("com");
const QString kEthernetTip = QStringLiteral("ethernet");
const QString kUsbTip = QStringLiteral("usb");

// The Tip stored for a connection-type choice; no choice keeps the previous one.
QString tipForChoice(const QString& choice, const QString& previous) {
    if (choice == kComChoice)
        return kComTip;
    if (choice == kTcpChoice)
        return kEthernetTip;
    if (choice == kUsbChoice)
        return kUsbTip;
    return previous;
}

} // namespace

Tfrmyeni::Tfrmyeni(const WindowContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The two boxes share one place and keep their room while hidden, so the window keeps
    // one size whatever the connection type.
    for (QGroupBox* box : {GroupBox1, GroupBox2}) {
        QSizePolicy policy = box->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        box->setSizePolicy(policy);
    }
    auto* menus = new QMenuBar(this);
    addHelpMenu(menus, context_.about);
    dialogLayout->setMenuBar(menus);
    // Fixed single border: the window takes the size its contents need (the form fixes it),
    // and is wide enough for its whole caption.
    setMinimumWidth(captionWidth(*this));

    // Only the user's choice runs ComboBox1Change; choices made by the program do not.
    connect(ComboBox1, &QComboBox::activated, this,
            [this] { runGuarded(context_.prompt, [this] { ComboBox1Change(); }); });
    connect(BitBtn2, &QPushButton::clicked, this,
            [this] { runGuarded(context_.prompt, [this] { BitBtn2Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void Tfrmyeni::showEvent(QShowEvent* event) {
    FormShow();
    centreOnScreen(*this, parentWidget());
    QDialog::showEvent(event);
}

void Tfrmyeni::FormShow() {
    // A pure choice list: no text part to type into, nothing completed.
    ComboBox1->setEditable(false);
}

void Tfrmyeni::showGroups(bool com, bool tcp) {
    GroupBox1->setVisible(com);
    GroupBox2->setVisible(tcp);
}

void Tfrmyeni::ComboBox1Change() {
    const QString choice = ComboBox1->currentText();
    showGroups(choice == kComChoice, choice == kTcpChoice);
    if (choice == kTcpChoice || choice == kUsbChoice)
        passwordEdit->setText(QStringLiteral("0"));
}

void Tfrmyeni::prepareNew() {
    ComboBox1->setCurrentIndex(ComboBox1->findText(kTcpChoice));
    showGroups(false, true);
    passwordEdit->setText(QStringLiteral("0"));
    nameEdit->clear();
    mode = kNew;
}

void Tfrmyeni::prepareChange(const TerminalRecord& selected, bool found) {
    mode = kUpdate;
    changing_ = selected;
    showGroups(false, false);
    if (!found)
        return;
    nameEdit->setText(selected.name);
    numberEdit->setText(selected.terminalNo);
    comPortEdit->setText(selected.comPort);
    baudEdit->setText(selected.comBaud);
    ipEdit->setText(selected.ip);
    tcpPortEdit->setText(selected.netPort);
    passwordEdit->setText(selected.password);
    if (selected.tip == kComTip) {
        ComboBox1->setCurrentIndex(ComboBox1->findText(kComChoice));
        showGroups(true, false);
    } else if (selected.tip == kEthernetTip) {
        ComboBox1->setCurrentIndex(ComboBox1->findText(kTcpChoice));
        showGroups(false, true);
    } else if (selected.tip == kUsbTip) {
        ComboBox1->setCurrentIndex(ComboBox1->findText(kUsbChoice));
    }
}

void Tfrmyeni::showModally() {
    if (!modalHook) {
        exec();
        return;
    }
    show();
    modalHook(*this);
    hide();
}

void Tfrmyeni::BitBtn2Click() {
    if (mode != kNew && mode != kUpdate)
        return;
    if (nameEdit->text().isEmpty()) {
        context_.prompt.warning(QStringLiteral("Terminal Adını Giriniz."));
        nameEdit->setFocus();
        return;
    }
    // The update writes to the row selected when "Değiştir" was pressed.
    TerminalRecord row = mode == kUpdate ? changing_ : TerminalRecord();
    row.terminalNo = numberEdit->text();
    row.name = nameEdit->text();
    row.tip = tipForChoice(ComboBox1->currentText(), row.tip);
    row.comPort = comPortEdit->text();
    row.comBaud = baudEdit->text();
    row.ip = ipEdit->text();
    row.netPort = tcpPortEdit->text();
    row.password = passwordEdit->text();
    TerminalRegistry& registry = context_.dm.registry();
    if (mode == kNew) {
        Q_EMIT terminalAdded(registry.insert(row));
    } else {
        registry.update(row);
        Q_EMIT terminalSaved(row.id);
    }
    close();
}

void Tfrmyeni::Button1Click() {
    close();
}
