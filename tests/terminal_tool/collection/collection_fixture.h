#pragma once
// What the collection tests share: a store folder with a terminal list, emulated terminals
// holding given records, the record files read back, and "selvanor collect" run as a scheduled
// run starts it.

#include "emulator_process.h"
#include "terminal_registry.h"
#include "terminal_session.h"
#include "wire_codec.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace fixture {

inline QJsonObject record(const QString& enroll, const QString& time, int machine = 1,
                          int state = 0) {
    return QJsonObject{{QStringLiteral("enroll_number"), enroll},
                       {QStringLiteral("time"), time},
                       {QStringLiteral("terminal_number"), machine},
                       {QStringLiteral("state_code"), state}};
}

// The same record as the protocol carries it.
inline wire::WireRecord wireRecord(const QString& enroll, const QString& time, int machine = 1,
                                   int state = 0) {
    wire::WireRecord r;
    r.seconds =
        wire::wallSeconds(QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    r.enrollNumber = enroll;
    r.terminalNumber = machine;
    r.stateCode = state;
    return r;
}

// Log.db of folder as an earlier release left it: write puts its tables and rows there.
inline void earlierLogDb(const QString& folder, const std::function<void(QSqlQuery&)>& write) {
    const QString connection = QStringLiteral("earlier-log-db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(folder + QStringLiteral("Log.db"));
        QVERIFY(db.open());
        QSqlQuery query(db);
        write(query);
    }
    QSqlDatabase::removeDatabase(connection);
}

// Records marked delivered as Log.db kept them before its keys were binary (sites still have
// such files): text keys "seconds<TAB>machine<TAB>state<TAB>enroll", one a line, in a row per
// record day, and the mark at the newest day with the terminal's clock as it was read then.
inline void keepTextKeys(const QString& folder, const QString& terminalId,
                         const std::vector<wire::WireRecord>& records, const QString& clock = {}) {
    earlierLogDb(folder, [&](QSqlQuery& query) {
        QVERIFY(query.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS DeliveredDay (TerminalID TEXT NOT NULL, Day TEXT NOT "
            "NULL, Keys BLOB NOT NULL, PRIMARY KEY (TerminalID, Day))")));
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS DeliveredMark (TerminalID "
                                          "TEXT PRIMARY KEY, LastDay TEXT, TerminalClock TEXT)")));
        QMap<QString, QByteArray> byDay;
        for (const wire::WireRecord& r : records)
            byDay[wire::fromWallSeconds(r.seconds).date().toString(Qt::ISODate)] +=
                QByteArray::number(static_cast<qint64>(r.seconds)) + '\t' +
                QByteArray::number(r.terminalNumber) + '\t' + QByteArray::number(r.stateCode) +
                '\t' + r.enrollNumber.toUtf8() + '\n';
        for (auto it = byDay.begin(); it != byDay.end(); ++it) {
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO DeliveredDay VALUES (?, ?, ?)")));
            query.addBindValue(terminalId);
            query.addBindValue(it.key());
            query.addBindValue(it.value());
            QVERIFY(query.exec());
        }
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO DeliveredMark VALUES (?, ?, ?)")));
        query.addBindValue(terminalId);
        query.addBindValue(byDay.lastKey());
        query.addBindValue(clock);
        QVERIFY(query.exec());
    });
}

// Records marked delivered as the release before positions kept them: binary keys in a row per
// record day, under the row's ID ("seconds into the day, machine, state, enroll number").
inline void keepBinaryKeys(const QString& folder, const QString& terminalId,
                           const std::vector<wire::WireRecord>& records) {
    earlierLogDb(folder, [&](QSqlQuery& query) {
        QVERIFY(query.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS DeliveredKeys (TerminalID TEXT NOT NULL, Day INTEGER NOT "
            "NULL, Keys BLOB NOT NULL, PRIMARY KEY (TerminalID, Day))")));
        QMap<int, ByteVector> byDay;
        for (const wire::WireRecord& r : records) {
            const int day =
                static_cast<int>(r.seconds >= 0 ? r.seconds / 86400 : (r.seconds - 86399) / 86400);
            ByteVector& keys = byDay[day];
            wire::Writer w(keys);
            w.varint(static_cast<std::uint64_t>(r.seconds - day * 86400LL));
            w.svarint(r.terminalNumber);
            w.svarint(r.stateCode);
            // A number without leading zeros travels as a number, anything else as text.
            static const QRegularExpression plainNumber(QStringLiteral("^(0|[1-9][0-9]{0,17})$"));
            if (plainNumber.match(r.enrollNumber).hasMatch()) {
                w.varint(r.enrollNumber.toULongLong() << 1);
            } else {
                const QByteArray text = r.enrollNumber.toUtf8();
                w.varint((static_cast<std::uint64_t>(text.size()) << 1) | 1);
                keys.insert(keys.end(), text.begin(), text.end());
            }
        }
        for (auto it = byDay.begin(); it != byDay.end(); ++it) {
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO DeliveredKeys VALUES (?, ?, ?)")));
            query.addBindValue(terminalId);
            query.addBindValue(it.key());
            query.addBindValue(QByteArray(reinterpret_cast<const char*>(it.value().data()),
                                          static_cast<qsizetype>(it.value().size())));
            QVERIFY(query.exec());
        }
    });
}

inline QJsonObject stateWith(const QJsonArray& records) {
    QJsonObject state = EmulatorProcess::defaultState();
    state.insert(QStringLiteral("records"), records);
    return state;
}

inline int recordsLeft(const EmulatorProcess& emulator) {
    return static_cast<int>(emulator.state().value(QStringLiteral("records")).toArray().size());
}

// The lines of a record file without their CRLF ends; a missing file gives no lines, and a
// line end other than CRLF shows up as a line with "<LF>" in it.
inline QStringList fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.isEmpty())
        return {};
    if (!text.endsWith(QLatin1String("\r\n")))
        return {QStringLiteral("<no CRLF at the end>")};
    text.chop(2);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    for (QString& line : lines)
        line.replace(QLatin1Char('\n'), QLatin1String("<LF>"));
    return lines;
}

inline void writeSettings(const QString& folder, const QByteArray& options) {
    QFile file(folder + QStringLiteral("Settings.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Options]\r\n" + options);
}

inline QString selvanorPath() {
    return qEnvironmentVariable("SELVANO_BIN_DIR") + QStringLiteral("/selvanor");
}

struct CollectResult {
    int exitCode = -1; // -1 when the process crashed or was killed
    QStringList out;   // the lines on standard output
    QString err;
};

inline CollectResult collect(const QString& folder, const QStringList& args) {
    QProcess process;
    process.start(selvanorPath(), QStringList{"collect", "--folder", folder} + args);
    process.waitForFinished(120000);
    CollectResult result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput())
                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

class Store {
public:
    Store() {
        QString error;
        if (!TerminalRegistry::createStore(folder(), &error))
            qFatal("cannot make the store: %s", qPrintable(error));
    }
    QString folder() const { return dir_.path() + QLatin1Char('/'); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString backupPath() const {
        return path(QStringLiteral("yedek_selvanor/") +
                    QDate::currentDate().toString(QStringLiteral("MMyyyy")) +
                    QStringLiteral(".txt"));
    }

    TerminalRecord ethernet(const QString& name, const QString& ip, quint16 port) {
        TerminalRecord row;
        row.name = name;
        row.terminalNo = QStringLiteral("1");
        row.tip = QStringLiteral("ethernet");
        row.ip = ip;
        row.netPort = QString::number(port);
        row.password = QStringLiteral("0");
        return add(row);
    }
    TerminalRecord serial(const QString& name, const QString& portPath, const QString& ip) {
        TerminalRecord row;
        row.name = name;
        row.terminalNo = QStringLiteral("1");
        row.tip = QStringLiteral("com");
        row.comPort = portPath;
        row.comBaud = QStringLiteral("9600");
        row.ip = ip;
        row.netPort = QStringLiteral("0");
        row.password = QStringLiteral("0");
        return add(row);
    }
    // A value the editor would refuse, as a hand-edited store may hold it.
    void setColumn(const QString& id, const QString& column, const QString& value) {
        TerminalRegistry registry(path(QStringLiteral("Data.db")));
        QSqlQuery query(registry.database());
        query.prepare(QStringLiteral("update Terminal set %1 = ? where ID = ?").arg(column));
        query.addBindValue(value);
        query.addBindValue(id);
        if (!query.exec())
            qFatal("cannot change the row: %s", qPrintable(query.lastError().text()));
    }
    TerminalRecord add(TerminalRecord row) {
        TerminalRegistry registry(path(QStringLiteral("Data.db")));
        row.id = registry.insert(row);
        return row;
    }

private:
    QTemporaryDir dir_;
};

} // namespace fixture
