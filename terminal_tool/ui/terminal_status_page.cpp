/*
 * Shows each registered terminal's status in a table, with a stacked bar chart of daily punches
 * for the selected row. reload redraws the statuses kept in the program folder without reaching
 * the terminals. refresh checks the terminals live through runner_ on a worker and fills the table
 * when the check ends. A refresh asked for during a check is held in checkAgain_ and run once
 * afterwards. collectionEnded sets stale_ while the page is hidden, so the next show refreshes.
 * statuses_ keeps the rows in table order, so showChart can find the selected terminal by the
 * current row.
 */
#include "terminal_status_page.h"

#include "log_database.h"
#include "prompt.h"
#include "terminal_registry.h"
#include "text_escape.h"
#include "widget_prompt.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QDir>
#include <QHeaderView>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>
#include <memory>

namespace {

enum Column {
    StateColumn,
    NameColumn,
    SerialColumn,
    ModelColumn,
    // The five columns from FirstContentColumn on hold contentKinds(), and ClockColumn follows
    // them. For each kind to land in its own column, contentKinds() must have five entries.
    FirstContentColumn, // one column per content kind
    ClockColumn = FirstContentColumn + 5,
    CollectionColumn,
    WaitingColumn,
    WarningsColumn
};

const QString DayFormat = QStringLiteral("dd.MM.yyyy");

// Gives "yok" when no collection has happened; otherwise the collection's time with its line count
// in brackets.
QString collectionText(const TerminalBooks& books) {
    if (!books.lastCollection.isValid())
        return QStringLiteral("yok");
    return QStringLiteral("%1 (%2 satır)")
        .arg(books.lastCollection.toString(QStringLiteral("dd.MM.yyyy HH:mm")))
        .arg(books.lastLines);
}

} // namespace

TerminalStatusPage::TerminalStatusPage(const QString& programFolder, Prompt& prompt, Runner runner,
                                       QWidget* parent)
    : QWidget(parent), programFolder_(programFolder), prompt_(prompt), runner_(std::move(runner)) {
    setupUi(this);
    // Equal stretch factors split the space evenly between the table and the chart.
    rowsAndChart->setStretchFactor(0, 1);
    rowsAndChart->setStretchFactor(1, 1);
    chartView->setRenderHint(QPainter::Antialiasing);
    connect(Yenile, &QPushButton::clicked, this,
            [this] { runGuarded(prompt_, [this] { refresh(); }); });
    connect(statusView, &QTableWidget::currentCellChanged, this,
            [this] { runGuarded(prompt_, [this] { showChart(); }); });
    // statuses_ is still empty here, so this draws the chart that asks for a terminal to be
    // chosen.
    showChart();
}

QStringList TerminalStatusPage::dayLabels(const QList<QDate>& days) {
    // Thirty day numbers fit upright under the bars. The axis drops a label it has already, so
    // a number seen again is told apart by an invisible mark.
    QStringList labels;
    for (const QDate& day : days) {
        QString label = QString::number(day.day());
        while (labels.contains(label))
            label += QChar(0x200B);
        labels << label;
    }
    return labels;
}

QColor TerminalStatusPage::stateColour(StatusState state) {
    switch (state) {
    case StatusState::Ok:
        return QColor(0xc8, 0xe6, 0xc9);
    case StatusState::Warning:
        return QColor(0xff, 0xe0, 0x82);
    case StatusState::Error:
        // Error breaks out to the red return below, which also covers any value the switch does
        // not list.
        break;
    }
    return QColor(0xef, 0x9a, 0x9a);
}

QList<TerminalRecord> TerminalStatusPage::rows() const {
    // The registry is opened anew on each call, so rows added elsewhere show on the next reload.
    return TerminalRegistry(QDir(programFolder_).filePath(QStringLiteral("Data.db"))).list();
}

void TerminalStatusPage::reload() {
    const QList<TerminalStatus> statuses = keptStatuses(programFolder_, rows());
    QDateTime checked;
    // Starts invalid and keeps the latest check time; with no checked status it stays invalid, and
    // fill then shows the "not yet checked" text.
    for (const TerminalStatus& s : statuses)
        checked = std::max(checked, s.facts.checked);
    fill(statuses, checked);
}

void TerminalStatusPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    runGuarded(prompt_, [this] {
        reload();
        // Kept statuses are drawn first, so the table shows something while the live check runs.
        if (stale_)
            refresh();
    });
}

void TerminalStatusPage::collectionEnded() {
    // A hidden page does not check the terminals; it marks itself stale and checks on its next
    // show.
    if (isVisible())
        runGuarded(prompt_, [this] { refresh(); });
    else
        stale_ = true;
}

void TerminalStatusPage::refresh() {
    // Only one check runs at a time; any number of requests made meanwhile become a single check
    // afterwards.
    if (checking_) {
        checkAgain_ = true;
        return;
    }
    checking_ = true;
    stale_ = false;
    checkedLabel->setText(QStringLiteral("Terminaller denetleniyor..."));
    struct Found {
        bool done = false;
        QList<TerminalStatus> statuses;
        QString bookError;
        // The time is taken when the refresh starts, on the window thread, and done tells a
        // finished check from one that threw.
        QDateTime checked = QDateTime::currentDateTime();
    };
    auto found = std::make_shared<Found>();
    // The folder is copied so the worker never reads the page's members.
    const QString folder = programFolder_;
    runner_(
        Yenile,
        [folder, found](DeviceSession* open) {
            const QList<TerminalRecord> rows =
                TerminalRegistry(QDir(folder).filePath(QStringLiteral("Data.db"))).list();
            StatusCheck check;
            check.useOpenSession(open);
            found->statuses = checkAndKeep(folder, rows, check, {}, found->bookError);
            found->done = true;
        },
        [this, found] {
            // checking_ is cleared first, so the refresh started for checkAgain_ below is not
            // turned away.
            checking_ = false;
            runGuarded(prompt_, [&] {
                if (found->done)
                    fill(found->statuses, found->checked);
                else
                    reload(); // the check failed (its error was shown): the rows as they were
                // A failure to write Log.db is warned about even when the check itself succeeded
                // and the table was filled.
                if (!found->bookError.isEmpty())
                    prompt_.warning(QStringLiteral("Terminallerin durumu Log.db dosyasına "
                                                   "yazılamadı: ") +
                                    found->bookError);
                if (checkAgain_) {
                    checkAgain_ = false;
                    refresh();
                }
            });
        });
}

void TerminalStatusPage::fill(const QList<TerminalStatus>& statuses, const QDateTime& checked) {
    // The selection is remembered by rowId, not by row number, so it follows its terminal if the
    // order changes.
    const QString selected =
        statusView->currentRow() >= 0 && statusView->currentRow() < statuses_.size()
            ? statuses_.at(statusView->currentRow()).facts.rowId
            : QString();
    statuses_ = statuses;
    checkedLabel->setText(checked.isValid()
                              ? QStringLiteral("Son denetim: ") +
                                    checked.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                              : QStringLiteral("Terminaller henüz denetlenmedi; denetlemek için "
                                               "Yenile'ye basın."));
    // Signals stay blocked until the method ends, so rebuilding the rows does not redraw the chart
    // once per row.
    const QSignalBlocker quiet(statusView);
    // Setting the count to zero first drops every old item before the new rows are made.
    statusView->setRowCount(0);
    statusView->setRowCount(static_cast<int>(statuses.size()));
    // The first row is selected unless the remembered terminal is found; -1 leaves no selection
    // when there are no rows.
    int current = statuses.isEmpty() ? -1 : 0;
    for (int r = 0; r < statuses.size(); ++r) {
        const TerminalStatus& s = statuses.at(r);
        const TerminalFacts& f = s.facts;
        const QString warnings = escapeControlCharacters(s.warnings.join(QStringLiteral("; ")));
        QStringList cells(WarningsColumn + 1);
        cells[StateColumn] = stateWord(s.state);
        cells[NameColumn] = escapeControlCharacters(f.name);
        cells[SerialColumn] = escapeControlCharacters(knownSerial(s).value_or(QStringLiteral("?")));
        cells[ModelColumn] = escapeControlCharacters(f.info.model.value_or(QStringLiteral("?")));
        for (int k = 0; k < contentKinds().size(); ++k)
            cells[FirstContentColumn + k] = usageText(f.info.*contentKinds().at(k).usage);
        cells[ClockColumn] = clockText(f.clockAhead);
        cells[CollectionColumn] = collectionText(s.books);
        cells[WaitingColumn] = s.waiting ? QString::number(*s.waiting) : QStringLiteral("?");
        cells[WarningsColumn] = warnings;
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            // The warnings are shown as a tooltip on both the state and the warnings cells, since
            // a long text is cut off in its column.
            if (c == StateColumn || c == WarningsColumn)
                item->setToolTip(warnings);
            if (c == NameColumn)
                item->setToolTip(escapeControlCharacters(f.address));
            if (c == StateColumn) {
                item->setBackground(stateColour(s.state));
                // Black text keeps the state readable on each of the three light background
                // colours.
                item->setForeground(QColor(Qt::black));
                item->setTextAlignment(Qt::AlignCenter);
            }
            statusView->setItem(r, c, item);
        }
        if (f.rowId == selected)
            current = r;
    }
    statusView->resizeColumnsToContents();
    statusView->horizontalHeader()->setStretchLastSection(true);
    statusView->setCurrentCell(current, NameColumn);
    // The chart is redrawn directly because the blocker also silenced the cell change made just
    // above.
    showChart();
}

void TerminalStatusPage::showChart() {
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    const int row = statusView->currentRow();
    QStringList missingDays;
    // A row outside statuses_ means no terminal is selected; the else branch draws the empty
    // chart.
    if (row >= 0 && row < statuses_.size()) {
        const TerminalStatus& s = statuses_.at(row);
        QList<PunchDay> days;
        chart->setTitle(QStringLiteral("%1: günlük kayıtlar (son %2 gün)")
                            .arg(escapeControlCharacters(s.facts.name))
                            .arg(ChartDays));
        try {
            LogDatabase log(programFolder_);
            days = StatusBook(log).punchDays(s.books.identity, QDate::currentDate(), ChartDays,
                                             s.books.lastCollection);
        } catch (const std::exception& e) {
            // The rows are shown already; the chart says why it stays empty.
            chart->setTitle(QStringLiteral("Günlük kayıtlar okunamadı: ") +
                            escapeControlCharacters(QString::fromUtf8(e.what())));
        }
        // peak starts at 1, so the axis keeps a range of at least 0..1 even when no punches were
        // recorded.
        int peak = 1;
        for (const PunchDay& d : days)
            peak = std::max(peak, d.punches);
        auto* punches = new QBarSet(QStringLiteral("Kayıt"));
        punches->setColor(QColor(0x1f, 0x5f, 0xa8));
        // A working day without a punch gets a red mark of its own, a tenth of the highest day.
        auto* missing = new QBarSet(QStringLiteral("Kayıtsız iş günü"));
        missing->setColor(QColor(0xd3, 0x2f, 0x2f));
        QList<QDate> shownDays;
        for (const PunchDay& d : days) {
            shownDays << d.day;
            *punches << d.punches;
            *missing << (d.missing ? std::max(1.0, peak / 10.0) : 0.0);
            if (d.missing)
                missingDays << d.day.toString(DayFormat);
        }
        auto* series = new QStackedBarSeries;
        series->append(punches);
        series->append(missing);
        chart->addSeries(series);
        auto* x = new QBarCategoryAxis;
        x->append(dayLabels(shownDays));
        // Two digits a day must fit under a narrow bar, or the axis shows dots.
        QFont small = x->labelsFont();
        small.setPointSizeF(small.pointSizeF() * 0.75);
        x->setLabelsFont(small);
        auto* y = new QValueAxis;
        y->setRange(0, peak);
        y->setLabelFormat(QStringLiteral("%d"));
        // applyNiceNumbers may widen the range past peak to round tick values.
        y->applyNiceNumbers();
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
        missingLabel->setText(missingDays.isEmpty() ? QString()
                                                    : QStringLiteral("Kayıtsız iş günleri: ") +
                                                          missingDays.join(QStringLiteral(", ")));
    } else {
        chart->setTitle(QStringLiteral("Günlük kayıtlar: bir terminal seçin"));
        missingLabel->clear();
    }
    // The view gives the chart it showed back, not deleted.
    QChart* shown = chartView->chart();
    chartView->setChart(chart);
    // The old chart is deleted only after the view holds the new one, so the view never points at
    // a deleted chart.
    delete shown;
}
