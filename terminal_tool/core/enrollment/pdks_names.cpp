/*
 * Loads the PDKS connection settings, warning once for each step that fails, and looks up a
 * person's full name by card number over a MySQL connection that belongs to one PdksLookup. The
 * connection is registered on the first fullName call. From then on the destructor closes and
 * removes it. Each lookup gets its own connection name, so several lookups can exist at once.
 */
#include "pdks_names.h"

#include "prompt.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <stdexcept>

namespace {
const QString kCannotConnect = QStringLiteral("Veritabanına bağlanamadı....");

// The exception carries the database's own error text, so the caller sees the driver's message.
std::runtime_error databaseError(const QSqlError& error) {
    return std::runtime_error(error.text().toStdString());
}
} // namespace

void PdksNames::applySettings(const QString& iniPath, Prompt& prompt) {
    bool readable = false;
    PdksSettings read = PdksSettings::read(iniPath, &readable);
    if (!readable) {
        prompt.warning(kCannotConnect);
        return;
    }
    bool portIsNumber = false;
    // Only whether the conversion succeeds matters here; the number itself is converted again when
    // a connection is set up.
    read.port.toInt(&portIsNumber);
    if (!portIsNumber) {
        // The steps before the port stand; the port stays the last one that was a number.
        read.port = settings_.port;
        prompt.warning(kCannotConnect);
    }
    settings_ = read;
}

PdksLookup::PdksLookup(const PdksSettings& settings)
    : settings_(settings),
      connectionName_(QStringLiteral("pdks-") + QUuid::createUuid().toString(QUuid::Id128)) {}

PdksLookup::~PdksLookup() {
    // No lookup ever ran, so no connection was registered and there is nothing to remove.
    if (!opened_)
        return;
    // The handle that database() returns is a temporary that is gone before removeDatabase, so no
    // copy of the connection is left in use.
    QSqlDatabase::database(connectionName_, false).close();
    QSqlDatabase::removeDatabase(connectionName_);
}

std::optional<QString> PdksLookup::fullName(const QString& cardNumber) {
    if (!opened_) {
        // The flag is set before registering, so a connection that fails to open is not added
        // again; later calls retry open on the one already registered.
        opened_ = true;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName_);
        settings_.applyTo(db, settings_.port.toInt());
    }
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    // An open connection is reused. A closed one is reopened on each call until it succeeds.
    if (!db.isOpen() && !db.open())
        throw databaseError(db.lastError());
    QSqlQuery query(db);
    // The card number travels as a bound text value: a quote or backslash in it stays text.
    query.prepare(QStringLiteral("select kartno,ad,soyad from personel where kartno=?"));
    query.addBindValue(cardNumber);
    if (!query.exec())
        throw databaseError(query.lastError());
    if (!query.next())
        return std::nullopt;
    // Columns 1 and 2 are ad and soyad, so ad "A" and soyad "B" give "A B". Only the first
    // matching row is used.
    return query.value(1).toString() + QLatin1Char(' ') + query.value(2).toString();
}
