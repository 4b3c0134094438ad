#pragma once
// The data module of cardpush: the one connection to the PDKS database and the queries and
// tables the windows show. Lives on the window thread for the whole run.

#include "pdks_settings.h"
#include "personnel_query.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlTableModel>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

class Prompt;

// One look-up list: shown names and kept ids, entry 0 empty in both.
struct LookupList {
    QStringList names;
    QStringList ids;
};

class TfrmDMMYSQL {
    // Registers the connection first and removes it last, after every query and table
    // holding it is gone.
    struct Registration {
        Registration();
        ~Registration();
        QString name;
    } registration_;

public:
    TfrmDMMYSQL();
    TfrmDMMYSQL(const TfrmDMMYSQL&) = delete;
    TfrmDMMYSQL& operator=(const TfrmDMMYSQL&) = delete;

    // Next free code of a numbered text column: the greatest value read as a whole number,
    // plus one ("1" on an empty table), as decimal text without padding. Throws
    // std::runtime_error with failureText.
    QString NextCode(const QString& table, const QString& column);

    // What failed (a Turkish sentence), why and what to do in Turkish, then the database's own
    // words in parentheses: for a statement that failed with error, or, when the connection is
    // not open, for the connection.
    QString failureText(const QString& what, const QSqlError& error) const;

    // Runs a read: attempt gives the statement's error, invalid when it ran. When the server
    // dropped the connection since the last statement (restarted, idle too long, killed), the
    // connection is opened again with Settings.ini and the read runs once more: a read is safe
    // to repeat. A closed connection is not opened here; its error is given.
    QSqlError read(const std::function<QSqlError()>& attempt);
    // Runs a write once, after making sure the server still holds the connection (opened again
    // as for a read): a write whose answer was lost is not repeated, as it may have been done.
    QSqlError write(const std::function<QSqlError()>& attempt);

    // Opens the connection again with the values of Settings.ini as they are now. False with
    // the reason (as OpenPdksConnection gives it) when it does not open.
    bool reopen(QString* reason = nullptr);

    // The Settings.ini of the last ConnectDatabase.
    QString settingsPath;

    QSqlDatabase MyConnection1;
    QSqlQuery MyQuery1;
    QSqlQueryModel qryper;
    QSqlQueryModel qrycihaz;
    QSqlTableModel tblterminaller;
};

// Why a connection did not open and what to do, in Turkish, with the server's own text in
// parentheses.
QString connectionFailureReason(const QSqlError& error);

// True when error says that the server is no longer there for this connection (gone away,
// lost during a statement, killed, closed for idleness).
bool connectionLost(const QSqlError& error);

// Opens db with settings (closed first). False with the reason (a Port that is not a whole
// number, or connectionFailureReason) when it does not open.
bool OpenPdksConnection(QSqlDatabase& db, const PdksSettings& settings, QString* reason);

// Tries settings on a connection of its own, closed again at once: nothing when it opens,
// otherwise the reason as OpenPdksConnection gives it.
std::optional<QString> TryPdksConnection(const PdksSettings& settings);

// The caption suffix "      [Server=..,  Veritabanı=..]" of settings.
QString captionSuffix(const PdksSettings& settings);

// Reads Settings.ini, sets the connection values and opens the connection. A failure to open
// is shown once as the "UYARI" warning "Veritabanına bağlanamadı...." followed by a line with
// the reason; the result is the caption suffix either way. A Port that is not a whole number
// is reported as an error before any attempt: no suffix then.
std::optional<QString> ConnectDatabase(TfrmDMMYSQL& dm, const QString& settingsPath,
                                       Prompt& prompt);

// The six look-up lists in the order of kLookupTables. A table that cannot be read is reported
// and leaves its list and the ones after it with only the empty entry.
std::array<LookupList, 6> LoadLookupLists(TfrmDMMYSQL& dm, Prompt& prompt);

// Runs PersonnelQuery(filter) into qryper. The number of rows, or nothing after the database's
// error was reported.
std::optional<int> LoadPersonnel(TfrmDMMYSQL& dm, const PersonnelFilter& filter, Prompt& prompt);

// qrycihaz := "select * from terminaller where secim=1". False after reporting an error.
bool LoadChosenTerminals(TfrmDMMYSQL& dm, Prompt& prompt);
