/*
 * Holds the window thread's connections and the shared terminal list. Data.db is opened through a
 * TerminalRegistry, and its connection is copied into ADOConnection1. Log.db gets a connection of
 * its own, ADOConnection2, under a name unique to this object. openDataDb must have returned true
 * before requeryTerminals or registry() can do anything; both throw otherwise. Every open first
 * drops the state of the earlier one.
 */
#include "tfrmdm.h"

#include "terminal_registry.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QUuid>
#include <stdexcept>

namespace {
// The names in the order a Turkish reader expects.
const QString kTerminalList = QStringLiteral("select * from Terminal order by Terminal collate ") +
                              QLatin1String(TerminalRegistry::TurkishCollation);
} // namespace

TfrmDM::TfrmDM(const QString& programFolder)
    : qrycihaz(new QSqlQueryModel), programFolder_(programFolder),
      logConnectionName_(QStringLiteral("log-") + QUuid::createUuid().toString(QUuid::Id128)) {}

TfrmDM::~TfrmDM() {
    // The model's query and the copies of the connections must go before the connections.
    delete qrycihaz;
    ADOConnection1 = QSqlDatabase();
    registry_.reset();
    closeLogDb();
}

bool TfrmDM::openDataDb() {
    // The model may still hold a query on the old connection, so it is cleared before that
    // connection is dropped.
    qrycihaz->clear();
    ADOConnection1 = QSqlDatabase();
    registry_.reset();
    // At this point registry_ and ADOConnection1 are empty. A missing file, or a TerminalRegistry
    // constructor that throws, leaves them empty, and registry() then throws.
    if (!QFileInfo::exists(dataDbPath()))
        return false;
    registry_ = std::make_unique<TerminalRegistry>(dataDbPath());
    ADOConnection1 = registry_->database();
    return true;
}

bool TfrmDM::openLogDb() {
    closeLogDb();
    if (!QFileInfo::exists(logDbPath()))
        return false;
    ADOConnection2 = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), logConnectionName_);
    ADOConnection2.setDatabaseName(logDbPath());
    if (!ADOConnection2.open())
        throw std::runtime_error(ADOConnection2.lastError().text().toStdString());
    // SQLite opens lazily; reading the schema finds a file that is no database.
    QSqlQuery probe(ADOConnection2);
    // If this probe fails, ADOConnection2 stays open under its name; the next openLogDb or the
    // destructor closes it.
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master")))
        throw std::runtime_error(probe.lastError().text().toStdString());
    return true;
}

void TfrmDM::closeLogDb() {
    // An empty handle means nothing is open, so a second call does nothing.
    if (!ADOConnection2.isValid())
        return;
    ADOConnection2.close();
    // The handle is dropped before removeDatabase because Qt warns when it removes a connection
    // that is still in use.
    ADOConnection2 = QSqlDatabase();
    QSqlDatabase::removeDatabase(logConnectionName_);
}

void TfrmDM::requeryTerminals() {
    qrycihaz->clear();
    if (!ADOConnection1.isOpen())
        throw std::runtime_error(QStringLiteral("Terminal listesi açılamadı: %1 açık değil.")
                                     .arg(dataDbPath())
                                     .toStdString());
    QSqlQuery query(ADOConnection1);
    if (!query.exec(kTerminalList))
        throw std::runtime_error(query.lastError().text().toStdString());
    qrycihaz->setQuery(std::move(query));
    while (qrycihaz->canFetchMore())
        qrycihaz->fetchMore();
    // Errors met while fetching later rows show up only here. The model is cleared so a partial
    // list is never shown.
    if (qrycihaz->lastError().isValid()) {
        const QString text = qrycihaz->lastError().text();
        qrycihaz->clear();
        throw std::runtime_error(text.toStdString());
    }
}

TerminalRegistry& TfrmDM::registry() {
    if (!registry_)
        throw std::runtime_error(QStringLiteral("%1 açık değil.").arg(dataDbPath()).toStdString());
    return *registry_;
}
