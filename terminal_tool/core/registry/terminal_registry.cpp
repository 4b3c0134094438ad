#include "terminal_registry.h"

#include "owner_only.h"
#include "text_escape.h"

#include <QAtomicInt>
#include <QCollator>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <sqlite3.h>
#include <stdexcept>

namespace {

QAtomicInt connectionCounter;

// Arms the registry's query time limit for as long as it lives; queries others run on the
// connection (the window's list) are not limited.
class QueryLimit {
public:
    explicit QueryLimit(QDeadlineTimer& deadline) : deadline_(deadline) {
        deadline_.setRemainingTime(TerminalRegistry::QueryLimitMs);
    }
    ~QueryLimit() { deadline_ = QDeadlineTimer(QDeadlineTimer::Forever); }
    QueryLimit(const QueryLimit&) = delete;
    QueryLimit& operator=(const QueryLimit&) = delete;

private:
    QDeadlineTimer& deadline_;
};

[[noreturn]] void fail(const QSqlError& error) {
    throw std::runtime_error(error.text().toStdString());
}

QString field(const QSqlRecord& r, const char* name) {
    for (int i = 0; i < r.count(); ++i)
        if (r.fieldName(i).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return r.value(i).toString();
    return QString();
}

// Names compared as a Turkish reader orders them ("Ölü Terminal" before "Yemekhane Önü"), not
// by their bytes. SQLite hands the texts over in the machine's UTF-16.
int compareTurkish(void* collator, int leftBytes, const void* left, int rightBytes,
                   const void* right) {
    const QStringView a(static_cast<const QChar*>(left), leftBytes / 2);
    const QStringView b(static_cast<const QChar*>(right), rightBytes / 2);
    return static_cast<const QCollator*>(collator)->compare(a, b);
}

const char* kTerminalTable = "CREATE TABLE Terminal ("
                             "ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                             "TerminalNo INTEGER, Terminal TEXT, Tip TEXT,"
                             "ComPort TEXT, ComBaud TEXT, Ip TEXT, NetPort INTEGER, Sifre TEXT)";
const char* kEnrollInfoTable = "CREATE TABLE ENROLLINFO ("
                               "No INTEGER, EnNo TEXT, Fp TEXT, Priv TEXT)";

// SQLite makes a missing file with the umask's permissions; the empty owner-only file made
// first is taken as a new database, and its journals get the same permissions.
bool createOwnerOnly(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    restrictToOwner(file, path);
    return true;
}

bool runScript(const QString& path, const QStringList& statements, QString* error) {
    const QString name = QStringLiteral("create-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            *error = db.lastError().text();
            ok = false;
        } else {
            QSqlQuery q(db);
            for (const QString& s : statements) {
                if (!q.exec(s)) {
                    *error = q.lastError().text();
                    ok = false;
                    break;
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

TerminalRecord terminalFromRecord(const QSqlRecord& r) {
    TerminalRecord t;
    t.id = field(r, "ID");
    t.terminalNo = field(r, "TerminalNo");
    t.name = field(r, "Terminal");
    t.tip = field(r, "Tip");
    t.comPort = field(r, "ComPort");
    t.comBaud = field(r, "ComBaud");
    t.ip = field(r, "Ip");
    t.netPort = field(r, "NetPort");
    t.password = field(r, "Sifre");
    return t;
}

TerminalRegistry::TerminalRegistry(const QString& dataDbPath)
    : collator_(std::make_unique<QCollator>(QLocale(QLocale::Turkish, QLocale::Turkey))),
      connectionName_(QStringLiteral("registry-%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {
    if (!QFile::exists(dataDbPath))
        throw std::runtime_error(("Data dosyası bulunamadı: " + dataDbPath).toStdString());
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db_.setDatabaseName(dataDbPath);
    // Other connections (the window's list, a worker's registry) may hold the file briefly.
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db_.open())
        fail(db_.lastError());
    // A query that runs past its limit is stopped: a hostile Data.db (a recursive view named
    // Terminal) would otherwise hang the program and fill the temporary folder.
    if (auto* handle = *static_cast<sqlite3* const*>(db_.driver()->handle().data())) {
        sqlite3_progress_handler(
            handle, 10000,
            [](void* deadline) {
                return static_cast<QDeadlineTimer*>(deadline)->hasExpired() ? 1 : 0;
            },
            &deadline_);
        sqlite3_create_collation_v2(handle, TurkishCollation, SQLITE_UTF16, collator_.get(),
                                    compareTurkish, nullptr);
    }
    QSqlQuery q(db_);
    const QueryLimit limit(deadline_);
    if (!q.exec(QStringLiteral("select type from sqlite_master where name = 'Terminal' collate "
                               "nocase")))
        fail(q.lastError());
    if (!q.next() || q.value(0).toString() != QLatin1String("table"))
        throw std::runtime_error(
            QStringLiteral("%1 bir terminal listesi değil: Terminal tablosu yok.")
                .arg(dataDbPath)
                .toStdString());
}

TerminalRegistry::~TerminalRegistry() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

bool TerminalRegistry::createStore(const QString& folder, QString* error, QStringList* created) {
    const QString data = folder + QStringLiteral("Data.db");
    const QString log = folder + QStringLiteral("Log.db");
    const QList<std::pair<QString, QStringList>> files = {
        {data, {QLatin1String(kTerminalTable), QLatin1String(kEnrollInfoTable)}},
        // Log.db gives back the room of a delivery's removed note to the disk (log_database.cpp).
        {log,
         {QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"),
          QStringLiteral("CREATE TABLE Log (ID INTEGER PRIMARY KEY, Text TEXT)")}},
    };
    // The terminal passwords of a list made before it was owner-only are narrowed too.
    restrictToOwner(data);
    for (const auto& [path, statements] : files) {
        if (QFileInfo::exists(path))
            continue;
        if (!createOwnerOnly(path, error) || !runScript(path, statements, error)) {
            QFile::remove(path); // a half-made store would pass for an existing one next time
            return false;
        }
        if (created)
            created->append(path);
    }
    return true;
}

QList<TerminalRecord> TerminalRegistry::list() const {
    QSqlQuery q(db_);
    const QueryLimit limit(deadline_);
    if (!q.exec(QStringLiteral("select * from Terminal order by Terminal collate ") +
                QLatin1String(TurkishCollation)))
        fail(q.lastError());
    QList<TerminalRecord> rows;
    while (q.next())
        rows.append(terminalFromRecord(q.record()));
    return rows;
}

std::optional<TerminalRecord> TerminalRegistry::byName(const QString& name) const {
    QSqlQuery q(db_);
    const QueryLimit limit(deadline_);
    q.prepare(QStringLiteral("select * from Terminal where Terminal = ? order by ID"));
    q.addBindValue(name);
    if (!q.exec())
        fail(q.lastError());
    if (!q.next())
        return std::nullopt;
    return terminalFromRecord(q.record());
}

std::optional<TerminalRecord> TerminalRegistry::byId(const QString& id) const {
    QSqlQuery q(db_);
    const QueryLimit limit(deadline_);
    q.prepare(QStringLiteral("select * from Terminal where ID = ?"));
    q.addBindValue(id);
    if (!q.exec())
        fail(q.lastError());
    if (!q.next())
        return std::nullopt;
    return terminalFromRecord(q.record());
}

namespace {

// TerminalNo and NetPort are read back as whole numbers when a terminal is opened; SQLite
// would store any text in them, so a value that is not one is refused here.
int wholeNumber(const QString& text, const char* column) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("'%1' geçerli bir tam sayı değil (%2).")
                                     .arg(text.trimmed(), QLatin1String(column))
                                     .toStdString());
    return n;
}

// Names and addresses end up in memo lines and the Ip column at the end of every record line:
// a control character there would end a line early or forge another.
QString lineText(const QString& text, const char* column) {
    if (hasControlCharacters(text))
        throw std::runtime_error(QStringLiteral("'%1' %2 sütununa yazılamaz: denetim karakteri "
                                                "içeriyor.")
                                     .arg(escapeControlCharacters(text), QLatin1String(column))
                                     .toStdString());
    return text;
}

void bindColumns(QSqlQuery& q, const TerminalRecord& row) {
    if (!isOneField(row.ip.trimmed()))
        throw std::runtime_error(QStringLiteral("'%1' Ip sütununa yazılamaz: kayıt satırlarının "
                                                "sonunda durduğu için boşluk ya da denetim "
                                                "karakteri içeremez.")
                                     .arg(escapeControlCharacters(row.ip.trimmed()))
                                     .toStdString());
    q.addBindValue(wholeNumber(row.terminalNo, "TerminalNo"));
    q.addBindValue(lineText(row.name.trimmed(), "Terminal"));
    q.addBindValue(lineText(row.tip, "Tip"));
    q.addBindValue(lineText(row.comPort.trimmed(), "ComPort"));
    q.addBindValue(lineText(row.comBaud.trimmed(), "ComBaud"));
    q.addBindValue(row.ip.trimmed());
    q.addBindValue(wholeNumber(row.netPort, "NetPort"));
    q.addBindValue(lineText(row.password.trimmed(), "Sifre"));
}

} // namespace

QString TerminalRegistry::insert(const TerminalRecord& row) {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("insert into Terminal (TerminalNo, Terminal, Tip, ComPort, ComBaud, "
                             "Ip, NetPort, Sifre) values (?, ?, ?, ?, ?, ?, ?, ?)"));
    bindColumns(q, row);
    if (!q.exec())
        fail(q.lastError());
    return q.lastInsertId().toString();
}

void TerminalRegistry::update(const TerminalRecord& row) {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("update Terminal set TerminalNo = ?, Terminal = ?, Tip = ?, "
                             "ComPort = ?, ComBaud = ?, Ip = ?, NetPort = ?, Sifre = ? "
                             "where ID = ?"));
    bindColumns(q, row);
    q.addBindValue(row.id);
    if (!q.exec())
        fail(q.lastError());
    if (q.numRowsAffected() == 0)
        throw std::runtime_error(
            QStringLiteral("Terminal kaydı bulunamadı (ID=%1).").arg(row.id).toStdString());
}

void TerminalRegistry::remove(const QString& id) {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("delete from Terminal where ID = ?"));
    q.addBindValue(id);
    if (!q.exec())
        fail(q.lastError());
}
