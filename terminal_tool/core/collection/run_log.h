#pragma once
// The run log in Log.db: one row per terminal each time records are collected, from the window
// or a command, so an administrator can see months later what each run did.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>

class LogDatabase;

struct RunLogRow {
    QDateTime started;
    QDateTime ended;
    QString terminalId;
    QString terminal; // the terminal's name in the list
    int recordsRead = 0;
    int linesAppended = 0;
    int recordsCleared = 0;
    QString result; // RunLog::Done, NoData, Failed
    QString cause;  // why it failed, in Turkish; empty otherwise
    QString serial; // the terminal's serial number, when it told one
    QString note;   // what else the run found (the row reaches another terminal), in Turkish
};

class RunLog {
public:
    static QString done() { return QStringLiteral("tamam"); }
    static QString noData() { return QStringLiteral("veri yok"); }
    static QString failed() { return QStringLiteral("başarısız"); }

    explicit RunLog(LogDatabase& log) : log_(log) {}

    void add(const RunLogRow& row);
    // The newest count rows (all when count is 0), oldest first; only the terminal of that name
    // when one is given.
    QList<RunLogRow> last(int count, const QString& terminal = {});
    // The last collection that did not fail of the row with that ID in the terminal list,
    // looked for among its newest `within` runs, and how many failed after it.
    struct LastCollection {
        QDateTime ended; // invalid: none among them
        int linesAppended = 0;
        int failedSince = 0;
    };
    LastCollection lastCollectionOfRow(const QString& terminalId, int within);

    // "2026-12-12 05:05:01  2026-12-12 05:05:03  3  Merkez  okunan 10  eklenen 10  silinen 0
    // seri SV1  tamam" with the cause and the note at the end, fields separated by tabs. Texts
    // that came from outside (names, causes quoting a terminal) are escaped: a tab or line end
    // in them cannot forge a field or a row.
    static QString text(const RunLogRow& row);

private:
    // The rows that where (with its values) selects, newest first, at most count (0: all).
    QList<RunLogRow> newest(const QString& where, QVariantList values, int count);

    LogDatabase& log_;
};
