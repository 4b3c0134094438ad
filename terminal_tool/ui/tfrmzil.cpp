/*
 * Runs the bell window. The rows of the form are found by name and kept in the window's arrays.
 * Button1 reads the terminal's bell table into them and Button2 sends them, each as one command
 * off the window thread. While a command runs, busy_ is set and the three buttons are disabled, so
 * closing, Esc and a second command all wait until the command's done step clears busy_. The
 * WorkPrompt made in the constructor is given holdButtons, so its boxes hold and give back the
 * same buttons.
 */
#include "tfrmzil.h"

#include "device_work.h"
#include "widget_prompt.h"
#include "window_fit.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <memory>

Tfrmzil::Tfrmzil(const WindowContext& context, QWidget* parent)
    : QDialog(parent), context_(context),
      workPrompt_(
          std::make_unique<WorkPrompt>(context.prompt, [this](bool held) { holdButtons(held); })) {
    buildControls();
    // Fixed border with system menu and minimise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
}

Tfrmzil::~Tfrmzil() = default;

void Tfrmzil::buildControls() {
    setupUi(this);
    auto* menus = new QMenuBar(this);
    addHelpMenu(menus, context_.about);
    dialogLayout->setMenuBar(menus);
    // Names count from 1 and the arrays from 0, so the row named sa3 lands at index 2.
    for (int n = 1; n <= BellCount; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        labels[i] = findChild<QLabel*>(QStringLiteral("zilLabel%1").arg(n));
        sa[i] = findChild<QLineEdit*>(QStringLiteral("sa%1").arg(n));
        gun[i] = findChild<QComboBox*>(QStringLiteral("gun%1").arg(n));
        sure[i] = findChild<QLineEdit*>(QStringLiteral("sure%1").arg(n));
    }
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

BellRows Tfrmzil::rows() const {
    BellRows rows;
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = BellRow{sa[i]->text(), gun[i]->currentIndex(), sure[i]->text()};
    return rows;
}

void Tfrmzil::showBells(const BellList& bells) {
    for (std::size_t i = 0; i < bells.size(); ++i) {
        // Each bell goes through bellRowFor into the time text, day index and duration text shown
        // in its row.
        const BellRow row = bellRowFor(bells[i]);
        sa[i]->setText(row.time);
        gun[i]->setCurrentIndex(row.dayIndex);
        sure[i]->setText(row.duration);
    }
}

void Tfrmzil::runCommand(std::function<void(Prompt&)> work, std::function<void()> done) {
    // This is set before the work starts, so a close that comes at once is already refused; only
    // the done step clears it.
    busy_ = true;
    holdButtons(true);
    runInBackground(
        this, nullptr, true, *workPrompt_,
        [this, work = std::move(work)] { withTurkishDeviceErrors([&] { work(*workPrompt_); }); },
        [this, done = std::move(done)] {
            busy_ = false;
            holdButtons(false);
            if (done)
                done();
        });
}

void Tfrmzil::holdButtons(bool held) {
    for (QPushButton* b : {Button1, Button2, BitBtn1})
        b->setEnabled(!held);
}

void Tfrmzil::Button1Click() {
    // The result is shared so that the list written by the work step is the one the done step
    // reads; the rows change only when it holds a list.
    auto bells = std::make_shared<std::optional<BellList>>();
    runCommand([this, bells](Prompt& prompt) { *bells = readBells(context_.session, prompt); },
               [this, bells] {
                   if (*bells)
                       showBells(**bells);
               });
}

void Tfrmzil::Button2Click() {
    // The rows are read here, on the window thread, before the work starts, and the work gets its
    // own copy.
    runCommand(
        [this, rows = rows()](Prompt& prompt) { sendBells(context_.session, rows, prompt); });
}

void Tfrmzil::BitBtn1Click() {
    close();
}

void Tfrmzil::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void Tfrmzil::showEvent(QShowEvent* event) {
    centreOnScreen(*this);
    QDialog::showEvent(event);
}

// Esc reaches reject, not closeEvent, so it is held back here in the same way while a command
// runs.
void Tfrmzil::reject() {
    if (!busy_)
        QDialog::reject();
}
