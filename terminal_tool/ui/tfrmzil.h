#pragma once
// The bell window "Zil Saatleri": the 24 bells of the connected terminal, one row each.
// Created once at start and only hidden when closed, so the rows survive between openings.

#include "bell_schedule.h"
#include "ui_tfrmzil.h"
#include "window_context.h"

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

class Prompt;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class WorkPrompt;

// The controls are those of tfrmzil.ui: a row per bell n (label zilLabel<n>, sa<n>, gun<n>,
// sure<n>), bells 1 to 12 left and 13 to 24 right, and the buttons Button1, Button2, BitBtn1.
class Tfrmzil : public QDialog, public Ui::Tfrmzil {
public:
    Tfrmzil(const WindowContext& context, QWidget* parent);
    ~Tfrmzil() override;

    // Reads the bell table into the rows.
    void Button1Click();
    // Sends the rows on top of the terminal's current bell table.
    void Button2Click();
    // Closes the window.
    void BitBtn1Click();

    // The rows as the user left them (read on the window thread).
    BellRows rows() const;
    void showBells(const BellList& bells);

    // sa1..sa24, gun1..gun24, sure1..sure24 and the labels "Zil 1:".."Zil 24:" at index n - 1.
    std::array<QLabel*, BellCount> labels{};
    std::array<QLineEdit*, BellCount> sa{};
    std::array<QComboBox*, BellCount> gun{};
    std::array<QLineEdit*, BellCount> sure{};

protected:
    // The window stays open while its command still uses the terminal link.
    void closeEvent(QCloseEvent* event) override;
    // Opens centred on the desktop.
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    // The rows of the form in the arrays, and the handlers.
    void buildControls();
    // Runs one bell command off the window thread; the three buttons wait for it.
    void runCommand(std::function<void(Prompt&)> work, std::function<void()> done = {});
    void holdButtons(bool held);

    WindowContext context_;
    // The command's boxes, shown with the buttons given back.
    std::unique_ptr<WorkPrompt> workPrompt_;
    bool busy_ = false;
};
