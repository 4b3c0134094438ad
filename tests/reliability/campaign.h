#pragma once
// What the fault campaign shares: a tally of the faults injected (what the user saw, what was
// lost), printed as a Markdown table at the end of each program, and the checks that a record
// file holds only whole lines and every record that left a terminal.

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstdio>

namespace campaign {

struct Tally {
    int injected = 0;
    QSet<QString> seen;
    int lost = 0;
    int repeated = -1; // -1: not measured for this fault
    int broken = -1;
};

// One row per fault; printed (and appended to $SELVANO_RELIABILITY_TABLE when set) by report().
inline QMap<QString, Tally>& tallies() {
    static QMap<QString, Tally> all;
    return all;
}

// repeated, broken: lines appended more than once, lines that are no whole record line (-1:
// not measured for this fault).
inline void count(const QString& fault, const QString& seen, int lost = 0, int repeated = -1,
                  int broken = -1) {
    Tally& t = tallies()[fault];
    ++t.injected;
    t.seen.insert(seen.isEmpty() ? QStringLiteral("(nothing)") : seen);
    t.lost += lost;
    if (repeated >= 0)
        t.repeated = std::max(0, t.repeated) + repeated;
    if (broken >= 0)
        t.broken = std::max(0, t.broken) + broken;
}

inline void report() {
    QString table;
    for (auto it = tallies().cbegin(); it != tallies().cend(); ++it) {
        QStringList seen = it->seen.values();
        seen.sort();
        const auto measured = [](int n) {
            return n < 0 ? QStringLiteral("-") : QString::number(n);
        };
        table +=
            QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |\n")
                .arg(it.key())
                .arg(it->injected)
                .arg(seen.join(QStringLiteral("; ")).replace(QLatin1Char('|'), QLatin1Char('/')))
                .arg(it->lost)
                .arg(measured(it->repeated), measured(it->broken));
    }
    std::fputs(table.toUtf8().constData(), stdout);
    const QString path = qEnvironmentVariable("SELVANO_RELIABILITY_TABLE");
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::Append))
            file.write(table.toUtf8());
    }
}

// The first 31 characters of a normal-format line: person, date, time, terminal, state.
inline QString recordKey(const QJsonObject& r) {
    const QDateTime time = QDateTime::fromString(r.value(QStringLiteral("time")).toString(),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QStringLiteral("%1 %2 %3 %4")
        .arg(
            r.value(QStringLiteral("enroll_number")).toString().rightJustified(5, QLatin1Char('0')),
            time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")))
        .arg(r.value(QStringLiteral("terminal_number")).toInt(), 2, 10, QLatin1Char('0'))
        .arg(r.value(QStringLiteral("state_code")).toInt(), 2, 10, QLatin1Char('0'));
}

inline QHash<QString, int> recordKeys(const QJsonObject& state) {
    QHash<QString, int> keys;
    for (const QJsonValue v : state.value(QStringLiteral("records")).toArray())
        ++keys[recordKey(v.toObject())];
    return keys;
}

// Lines of a record file that are not a whole normal-format line (one or two blanks before
// the address, as the single download and the collection write them).
inline QStringList brokenLines(const QStringList& lines) {
    static const QRegularExpression whole(
        QStringLiteral("^\\d{5} \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d \\d\\d \\d\\d {1,2}"
                       "127\\.0\\.0\\.1$"));
    QStringList broken;
    for (const QString& line : lines) {
        if (!whole.match(line).hasMatch())
            broken << line;
    }
    return broken;
}

// The whole lines of a record file right after a kill, which may have left it ending in part of
// a line: that part is no record yet (the terminal keeps it until a run has it on disk).
inline QStringList wholeLinesAfterKill(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    const qsizetype end = bytes.lastIndexOf("\r\n");
    if (end < 0)
        return {};
    bytes.truncate(end);
    return QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
}

// After a kill: a kill inside a write may leave the start of a line, which the next run ends
// as a line of its own before it writes the whole record again. Such a start is no loss and no
// forged record; any other broken line is.
inline QStringList brokenLinesAfterKill(const QStringList& lines) {
    QStringList broken = brokenLines(lines);
    broken.removeIf([&](const QString& start) {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.size() > start.size() && line.startsWith(start) &&
                   brokenLines({line}).isEmpty();
        });
    });
    return broken;
}

// Records that were in the terminal before (before) and are gone now (after) but have no line
// in the file: what was lost.
inline int lostRecords(const QJsonObject& before, const QJsonObject& after,
                       const QStringList& fileLines) {
    QHash<QString, int> cleared = recordKeys(before);
    const QHash<QString, int> left = recordKeys(after);
    for (auto it = left.cbegin(); it != left.cend(); ++it)
        cleared[it.key()] -= it.value();
    QHash<QString, int> written;
    for (const QString& line : fileLines)
        ++written[line.left(31)];
    int lost = 0;
    for (auto it = cleared.cbegin(); it != cleared.cend(); ++it)
        lost += std::max(0, it.value() - written.value(it.key()));
    return lost;
}

// Resident memory of this process in KiB.
inline long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace campaign
