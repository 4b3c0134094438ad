#pragma once
// The page "Terminal Durumu" of the main window: a row per terminal of the list with its figures
// and its state in colour, read from Log.db (the last check, the collections) so that it opens at
// once; "Yenile" checks every terminal again in the background. The selected terminal's punches
// per day over the last 30 days stand below as a bar chart, drawn from Log.db alone.

#include "status_book.h"
#include "ui_terminal_status_page.h"

#include <QColor>
#include <QWidget>
#include <functional>

class DeviceSession;
class Prompt;
class QAbstractButton;

class TerminalStatusPage : public QWidget, public Ui::TerminalStatusPage {
public:
    // Runs work off the window thread with button disabled, then done on the window thread; work
    // gets the window's open link (none when it is not open).
    using Runner =
        std::function<void(QAbstractButton* button, std::function<void(DeviceSession* open)> work,
                           std::function<void()> done)>;

    static constexpr int ChartDays = 30;

    TerminalStatusPage(const QString& programFolder, Prompt& prompt, Runner runner,
                       QWidget* parent = nullptr);

    // The rows from Log.db: the last check of each terminal and what was collected since.
    void reload();
    // Checks every terminal again in the background ("Yenile"); the rows then show what it found.
    // Asked while a check runs, one more follows it.
    void refresh();
    // A collection ended: the page checks the terminals again, now when it is on show,
    // otherwise when it is shown next.
    void collectionEnded();
    // The chart of the selected row (none: an empty chart).
    void showChart();

    const QList<TerminalStatus>& statuses() const { return statuses_; }
    // The colour a state is shown in.
    static QColor stateColour(StatusState state);
    // The chart's labels under the bars of these days: each day's number in its month, one
    // label a day even where a number comes twice (a window longer than February).
    static QStringList dayLabels(const QList<QDate>& days);

protected:
    // The rows as Log.db has them whenever the page comes into view.
    void showEvent(QShowEvent* event) override;

private:
    void fill(const QList<TerminalStatus>& statuses, const QDateTime& checked);
    QList<TerminalRecord> rows() const;

    QString programFolder_;
    Prompt& prompt_;
    Runner runner_;
    QList<TerminalStatus> statuses_;
    bool checking_ = false;
    bool checkAgain_ = false;
    bool stale_ = false; // a collection ended since the last check
};
