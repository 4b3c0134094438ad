/*
 * Turns a status check and a collection run into metrics text: each function opens a MetricsText,
 * declares a family with its help, adds samples and returns m.text(). perItem is the common path
 * for per-terminal families: it declares the family once and adds a sample only for items whose
 * value function yields a number. statusMetrics rebuilds rows and books from its statuses, so the
 * Log.db families of both outputs come from the same collectionBooks and differ only in their name
 * prefix. Per-terminal labels always begin with id and terminal; any further labels are appended
 * after them.
 */
#include "terminal_metrics.h"

#include "metrics_file.h"
#include "run_log.h"

#include <functional>
#include <optional>

namespace {

// Every per-terminal sample starts with these two labels, in this order; callers append serial,
// model, firmware or kind after them.
MetricsText::Labels terminalLabels(const QString& id, const QString& name) {
    return {{QStringLiteral("id"), id}, {QStringLiteral("terminal"), name}};
}

// Whole seconds since the Unix epoch; milliseconds are dropped.
double seconds(const QDateTime& time) {
    return static_cast<double>(time.toSecsSinceEpoch());
}

// One metric with a sample per item that has a value.
template <typename Item>
void perItem(MetricsText& m, const QString& name, const QString& help, const QList<Item>& items,
             const std::function<MetricsText::Labels(const Item&)>& labels,
             const std::function<std::optional<double>(const Item&)>& value) {
    // The family is declared before the loop, so its header is written even when no item has a
    // value.
    m.family(name, help);
    for (const Item& item : items) {
        if (const std::optional<double> v = value(item))
            m.sample(labels(item), *v);
    }
}

// An unknown value stays nullopt, so perItem leaves the terminal out instead of writing 0.
std::optional<double> known(const std::optional<qint64>& v) {
    return v ? std::optional<double>(static_cast<double>(*v)) : std::nullopt;
}

// The last collection of a row that did not fail, and the failed ones since, from Log.db.
void collectionBooks(MetricsText& m, const QString& prefix, const QList<TerminalRecord>& rows,
                     const QHash<QString, TerminalBooks>& books) {
    const std::function<MetricsText::Labels(const TerminalRecord&)> labels =
        [](const TerminalRecord& row) { return terminalLabels(row.id, row.name); };
    perItem<TerminalRecord>(
        m, prefix + QStringLiteral("last_collection_timestamp_seconds"),
        QStringLiteral("When the terminal's last collection that did not fail ended (Unix time)"),
        rows, labels, [&books](const TerminalRecord& row) -> std::optional<double> {
            // books.value gives a default TerminalBooks for a row missing from the hash; its
            // lastCollection is invalid, so that row gets no timestamp sample.
            const QDateTime last = books.value(row.id).lastCollection;
            return last.isValid() ? std::optional<double>(seconds(last)) : std::nullopt;
        });
    perItem<TerminalRecord>(
        m, prefix + QStringLiteral("failed_collections"),
        QStringLiteral("Collections of the terminal that failed one after the other, up to now"),
        rows, labels, [&books](const TerminalRecord& row) -> std::optional<double> {
            // Here the default failedRuns is 0, so every row gets a sample, including one missing
            // from books.
            return books.value(row.id).failedRuns;
        });
}

} // namespace

QByteArray statusMetrics(const QList<TerminalStatus>& statuses, const QDateTime& checked) {
    MetricsText m;
    m.family(QStringLiteral("selvanor_status_timestamp_seconds"),
             QStringLiteral("When the terminals' status was checked (Unix time)"));
    // No labels: one sample for the whole check.
    m.sample({}, seconds(checked));
    const std::function<MetricsText::Labels(const TerminalStatus&)> labels =
        [](const TerminalStatus& s) { return terminalLabels(s.facts.rowId, s.facts.name); };
    perItem<TerminalStatus>(
        m, QStringLiteral("selvanor_status_terminal_up"),
        QStringLiteral("1 when the terminal answered, 0 when not"), statuses, labels,
        [](const TerminalStatus& s) -> std::optional<double> { return s.facts.reachable ? 1 : 0; });
    perItem<TerminalStatus>(
        m, QStringLiteral("selvanor_status_terminal_state"),
        QStringLiteral("0 tamam, 1 uyarı, 2 hata"), statuses, labels,
        [](const TerminalStatus& s) -> std::optional<double> { return static_cast<int>(s.state); });
    m.family(QStringLiteral("selvanor_status_terminal_info"),
             QStringLiteral("The serial number, model and firmware the terminal told (always 1)"));
    for (const TerminalStatus& s : statuses) {
        // Only statuses with an information answer get an info sample. A field the terminal did
        // not tell becomes an empty label value, so every info sample carries the same label set.
        if (!s.facts.informed)
            continue;
        MetricsText::Labels l = labels(s);
        const TerminalInfo& info = s.facts.info;
        l << qMakePair(QStringLiteral("serial"), info.serial.value_or(QString()))
          << qMakePair(QStringLiteral("model"), info.model.value_or(QString()))
          << qMakePair(QStringLiteral("firmware"), info.firmware.value_or(QString()));
        m.sample(l, 1);
    }
    const QList<std::pair<QString, QString>> usages = {
        {QStringLiteral("count"), QStringLiteral("How many of a kind the terminal holds")},
        {QStringLiteral("capacity"), QStringLiteral("How many of a kind the terminal can hold")}};
    // Two families, count and capacity. Each status adds one sample per content kind whose value
    // is known, labelled with the kind's key; for example, a records count of 45 with an unknown
    // capacity writes 45 under count and nothing under capacity.
    for (const auto& [what, help] : usages) {
        m.family(QStringLiteral("selvanor_status_terminal_") + what, help);
        for (const TerminalStatus& s : statuses) {
            for (const ContentKind& kind : contentKinds()) {
                // The pointer to member picks the Usage in info that belongs to this kind.
                const TerminalInfo::Usage& u = s.facts.info.*kind.usage;
                const std::optional<qint64> v =
                    what == QLatin1String("count") ? u.count : u.capacity;
                if (v)
                    m.sample(labels(s) << qMakePair(QStringLiteral("kind"),
                                                    QString::fromLatin1(kind.key)),
                             static_cast<double>(*v));
            }
        }
    }
    perItem<TerminalStatus>(m, QStringLiteral("selvanor_status_terminal_clock_offset_seconds"),
                            QStringLiteral("The terminal's clock minus this computer's"), statuses,
                            labels,
                            [](const TerminalStatus& s) { return known(s.facts.clockAhead); });
    // waiting was worked out by assessStatus and is unknown without an information answer or a
    // last position, so such terminals get no sample.
    perItem<TerminalStatus>(m, QStringLiteral("selvanor_status_terminal_waiting_records"),
                            QStringLiteral("Records on the terminal no collection delivered yet"),
                            statuses, labels,
                            [](const TerminalStatus& s) { return known(s.waiting); });
    // Rebuilt rows carry only id and name, which is all collectionBooks needs for labels and for
    // finding books.
    QList<TerminalRecord> rows;
    QHash<QString, TerminalBooks> books;
    for (const TerminalStatus& s : statuses) {
        TerminalRecord row;
        row.id = s.facts.rowId;
        row.name = s.facts.name;
        rows.append(row);
        // If two statuses share a row ID, insert keeps the later books, and both rows report them.
        books.insert(row.id, s.books);
    }
    collectionBooks(m, QStringLiteral("selvanor_status_terminal_"), rows, books);
    return m.text();
}

QByteArray collectMetrics(const CollectRunFigures& run, const QList<TerminalRecord>& rows,
                          const QHash<QString, TerminalBooks>& books) {
    MetricsText m;
    m.family(QStringLiteral("selvanor_collect_timestamp_seconds"),
             QStringLiteral("When the last collection run ended (Unix time)"));
    m.sample({}, seconds(run.ended));
    m.family(QStringLiteral("selvanor_collect_duration_seconds"),
             QStringLiteral("How long the last collection run took"));
    // msecsTo counts milliseconds; dividing by 1000 keeps fractions, so a run of 12500 ms gives
    // 12.5.
    m.sample({}, static_cast<double>(run.started.msecsTo(run.ended)) / 1000.0);
    m.family(QStringLiteral("selvanor_collect_exit_status"),
             QStringLiteral("0 every terminal collected, 1 some failed, 2 an error stopped it"));
    m.sample({}, run.exitStatus);
    const std::function<MetricsText::Labels(const TerminalReport&)> labels =
        [](const TerminalReport& r) { return terminalLabels(r.log.terminalId, r.log.terminal); };
    perItem<TerminalReport>(
        m, QStringLiteral("selvanor_collect_terminal_success"),
        QStringLiteral("1 when the run collected the terminal, 0 when it failed"), run.reports,
        labels, [](const TerminalReport& r) -> std::optional<double> {
            // Any result other than the failed marker counts as collected.
            return r.log.result == RunLog::failed() ? 0 : 1;
        });
    perItem<TerminalReport>(
        m, QStringLiteral("selvanor_collect_terminal_records_read"),
        QStringLiteral("Records the run read from the terminal"), run.reports, labels,
        [](const TerminalReport& r) -> std::optional<double> { return r.log.recordsRead; });
    perItem<TerminalReport>(
        m, QStringLiteral("selvanor_collect_terminal_lines_appended"),
        QStringLiteral("Lines the run appended to veri.txt for the terminal"), run.reports, labels,
        [](const TerminalReport& r) -> std::optional<double> { return r.log.linesAppended; });
    // rows is the whole list, not only run.reports, so terminals the run did not reach still get
    // their Log.db samples.
    collectionBooks(m, QStringLiteral("selvanor_collect_terminal_"), rows, books);
    return m.text();
}
