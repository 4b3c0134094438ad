/*
 * Owns the cardpush database connection and turns Qt SQL errors into Turkish messages. Each
 * TfrmDMMYSQL registers its own named QMYSQL connection, and statements go through read or write.
 * read reopens with the current Settings.ini once when the server dropped the connection. write
 * probes with "select 1" through read, then runs its statement once. ConnectDatabase stores
 * settingsPath, which reopen reads later. The loaders fill MyQuery1, qryper and qrycihaz and
 * report failures through Prompt with failureText.
 */
#include "tfrmdmmysql.h"

#include "prompt.h"
#include "whole_number.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlRecord>
#include <stdexcept>

namespace {

QString newConnectionName() {
    static QAtomicInt counter;
    // Each call gives a name not given before in this process (pdks-0, pdks-1, ...). The member
    // connection and TryPdksConnection's temporary ones therefore never replace each other in
    // QSqlDatabase's registry, and the atomic counter keeps this true across threads.
    return QStringLiteral("pdks-%1").arg(counter.fetchAndAddRelaxed(1));
}

// The database's own words, in parentheses after the Turkish sentence; nothing when it has none.
QString databaseWords(const QSqlError& error) {
    // Prefers the server's text and falls back to Qt's text when the driver gave none. Text that
    // is blank after trimming adds nothing.
    const QString words =
        (error.databaseText().isEmpty() ? error.text() : error.databaseText()).trimmed();
    return words.isEmpty() ? QString() : QStringLiteral(" (") + words + QLatin1Char(')');
}

int nativeCode(const QSqlError& error) {
    // nativeErrorCode is text: an empty or non-numeric code reads as 0, which matches no case in
    // either switch and lands in its default.
    return error.nativeErrorCode().toInt();
}

// Why a statement on an open connection failed and what to do.
QString statementFailureReason(const QSqlError& error) {
    // A lost connection gets its own message ahead of the code switch, since read and write open
    // the connection again on the next call.
    if (connectionLost(error))
        return QStringLiteral("Veritabanı sunucusuyla bağlantı koptu: sunucunun çalıştığını ve ağ "
                              "bağlantısını kontrol edin; sonraki işlemde yeniden bağlanılır.");
    switch (nativeCode(error)) {
    case 1044:
    case 1142:
    case 1143:
        return QStringLiteral("Veritabanı kullanıcısının bu işleme izni yok: PDKS yöneticisinden "
                              "izin isteyin.");
    case 1054:
    case 1146:
        return QStringLiteral("Veritabanında PDKS'nin tablosu ya da sütunu eksik: bağlantı "
                              "ayarlarındaki veritabanı adını kontrol edin.");
    case 1264:
    case 1265:
    case 1292:
    case 1366:
    case 1406:
        return QStringLiteral("Girilen değer sütuna uymuyor (çok uzun ya da yanlış türde): değeri "
                              "düzeltin.");
    case 1062:
        return QStringLiteral("Bu değer tabloda zaten var: başka bir değer girin.");
    case 1046:
        return QStringLiteral("Veritabanı adı girilmemiş: PDKS veritabanının adını girin.");
    default:
        return QStringLiteral("Veritabanı bu isteği yerine getirmedi: ayrıntıyı PDKS yöneticisine "
                              "iletin.");
    }
}

// A Port that is not a whole number, in Turkish, with the conversion's own text after it.
std::optional<QString> portProblem(const PdksSettings& settings) {
    try {
        // Called only for its throw: the value is parsed again in OpenPdksConnection.
        wholeNumber(settings.port);
        return std::nullopt;
    } catch (const std::exception& e) {
        return QStringLiteral("Settings.ini dosyasındaki Port değeri bir tam sayı değil: "
                              "veritabanı sunucusunun portunu girin. (") +
               QString::fromStdString(e.what()) + QLatin1Char(')');
    }
}

} // namespace

// registration_ is declared before every other member, so the name is registered before
// MyConnection1 looks it up.
TfrmDMMYSQL::Registration::Registration() : name(newConnectionName()) {
    // The connection is registered closed and without settings; it is opened later by
    // ConnectDatabase or reopen.
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
}

TfrmDMMYSQL::Registration::~Registration() {
    QSqlDatabase::removeDatabase(name);
}

// database(name, false) takes the registered connection without opening it. MyQuery1 and
// tblterminaller are bound to it while it is still closed.
TfrmDMMYSQL::TfrmDMMYSQL()
    : MyConnection1(QSqlDatabase::database(registration_.name, false)), MyQuery1(MyConnection1),
      tblterminaller(nullptr, MyConnection1) {
    // Posted by the editor window when a row is left, a check box clicked or the window closed.
    tblterminaller.setEditStrategy(QSqlTableModel::OnManualSubmit);
}

QString TfrmDMMYSQL::failureText(const QString& what, const QSqlError& error) const {
    // The connection state outranks error: when it is closed, the reason comes from the
    // connection's last error and the error passed in is ignored.
    if (!MyConnection1.isOpen())
        return what +
               QStringLiteral(" Veritabanına bağlı değil: sunucunun çalıştığını ve bağlantı "
                              "ayarlarını kontrol edin.") +
               databaseWords(MyConnection1.lastError());
    return what + QLatin1Char(' ') + statementFailureReason(error) + databaseWords(error);
}

QSqlError TfrmDMMYSQL::read(const std::function<QSqlError()>& attempt) {
    if (!MyConnection1.isOpen())
        return QSqlError(QString(), QString(), QSqlError::ConnectionError);
    QSqlError error = attempt();
    // Retries only once, and only when reopen succeeded; a second failure is returned as it is.
    // Example: a statement fails with a code listed in connectionLost after the server restarted,
    // reopen opens the connection again, and attempt runs a second time.
    if (error.isValid() && connectionLost(error) && reopen())
        error = attempt();
    return error;
}

QSqlError TfrmDMMYSQL::write(const std::function<QSqlError()>& attempt) {
    // The probe goes through read, so a dropped connection is reopened before attempt. Any error
    // of the probe, a failed reopen included, is returned and attempt never runs.
    const QSqlError held = read([this] {
        QSqlQuery probe(MyConnection1);
        probe.exec(QStringLiteral("select 1"));
        return probe.lastError();
    });
    return held.isValid() ? held : attempt();
}

bool TfrmDMMYSQL::reopen(QString* reason) {
    // Reads settingsPath on every call, so edits to Settings.ini made since ConnectDatabase take
    // effect.
    return OpenPdksConnection(MyConnection1, PdksSettings::read(settingsPath), reason);
}

QString TfrmDMMYSQL::NextCode(const QString& table, const QString& column) {
    // Codes are text ("09"): compared as text "99" would stay above "100" and the code after
    // 99 would repeat, so the greatest code is taken as a number.
    QSqlQuery query(MyConnection1);
    const QSqlError error = read([&] {
        // table and column are pasted into the statement text, so only fixed names belong here.
        // Example: rows "7" and "12" give max 12 and the result "13".
        query.exec(QStringLiteral("select max(cast(") + column +
                   QStringLiteral(" as signed)) as max from ") + table + QLatin1Char(' '));
        return query.lastError();
    });
    if (error.isValid())
        throw std::runtime_error(
            failureText(QStringLiteral("Yeni kayda kod verilemedi."), error).toStdString());
    qint64 next = 1;
    // On an empty table max still returns one row holding NULL, which toLongLong reads as 0, so
    // the result is "1". The initial 1 covers a result with no row.
    if (query.next())
        next = query.value(QStringLiteral("max")).toLongLong() + 1;
    return QString::number(next);
}

bool connectionLost(const QSqlError& error) {
    // Server gone away, lost during a statement, lost at a stage, killed, closed for idleness.
    switch (nativeCode(error)) {
    case 1927:
    case 2006:
    case 2013:
    case 2055:
    case 4031:
        return true;
    default:
        return false;
    }
}

QString connectionFailureReason(const QSqlError& error) {
    // The client library's error numbers, in words a user can act on.
    QString reason;
    // Any code not listed, 0 included, gets the general sentence, so every failure yields a
    // reason.
    switch (nativeCode(error)) {
    case 1045:
        reason = QStringLiteral("Kullanıcı adı ya da şifre yanlış: veritabanı kullanıcısını ve "
                                "şifresini kontrol edin.");
        break;
    case 1044:
        reason = QStringLiteral("Kullanıcının bu veritabanına erişim izni yok: PDKS "
                                "yöneticisinden izin isteyin ya da başka bir kullanıcı girin.");
        break;
    case 1049:
        reason = QStringLiteral("Sunucuda bu adla bir veritabanı yok: veritabanı adını kontrol "
                                "edin.");
        break;
    case 1130:
        reason = QStringLiteral("Sunucu bu bilgisayardan gelen bağlantıları kabul etmiyor: "
                                "sunucuda bu bilgisayara izin verilmeli.");
        break;
    case 2002:
    case 2003:
        reason = QStringLiteral("Sunucuya ulaşılamadı: sunucu adını, portu ve ağ bağlantısını "
                                "kontrol edin.");
        break;
    case 2005:
        reason = QStringLiteral("Sunucu adı bulunamadı: sunucu adını kontrol edin.");
        break;
    case 2006:
    case 2013:
        reason = QStringLiteral("Sunucu zamanında cevap vermedi ya da bağlantıyı kesti: sunucunun "
                                "çalıştığını kontrol edip yeniden deneyin.");
        break;
    default:
        reason = QStringLiteral("Sunucu bağlantıyı kabul etmedi: bağlantı ayarlarını ve sunucuyu "
                                "kontrol edin.");
    }
    return reason + databaseWords(error);
}

bool OpenPdksConnection(QSqlDatabase& db, const PdksSettings& settings, QString* reason) {
    // A bad Port leaves db closed, the same state as after a failed open.
    if (const std::optional<QString> problem = portProblem(settings)) {
        db.close();
        if (reason)
            *reason = *problem;
        return false;
    }
    db.close();
    // Cannot throw here: portProblem has just accepted the same text.
    settings.applyTo(db, wholeNumber(settings.port));
    if (db.open())
        return true;
    // reason may be null when the caller wants only the result.
    if (reason)
        *reason = settings.server.trimmed().isEmpty()
                      // What is missing, rather than where the client looked without it.
                      ? QStringLiteral("Sunucu adı girilmemiş: veritabanı sunucusunun adını ya da "
                                       "adresini girin.") +
                            databaseWords(db.lastError())
                      : connectionFailureReason(db.lastError());
    return false;
}

std::optional<QString> TryPdksConnection(const PdksSettings& settings) {
    // Uses a separate named connection, so trying settings never closes or changes MyConnection1.
    const QString name = newConnectionName();
    QString reason;
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        opened = OpenPdksConnection(db, settings, &reason);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (opened)
        return std::nullopt;
    return reason;
}

QString captionSuffix(const PdksSettings& settings) {
    return QStringLiteral("      [Server=") + settings.server + QStringLiteral(",  Veritabanı=") +
           settings.database + QLatin1Char(']');
}

std::optional<QString> ConnectDatabase(TfrmDMMYSQL& dm, const QString& settingsPath,
                                       Prompt& prompt) {
    // Stored before anything can fail, so a later reopen reads this file even when this first
    // attempt fails.
    dm.settingsPath = settingsPath;
    const PdksSettings settings = PdksSettings::read(settingsPath);
    // Closed before the port check, so a bad Port leaves the connection closed rather than still
    // open on the previous settings.
    dm.MyConnection1.close();
    // A Port that is no number is an error, not a failed attempt.
    if (const std::optional<QString> problem = portProblem(settings)) {
        prompt.error(*problem);
        return std::nullopt;
    }
    QString reason;
    if (!OpenPdksConnection(dm.MyConnection1, settings, &reason))
        prompt.warning(QStringLiteral("Veritabanına bağlanamadı....\n") + reason);
    // A failed open still returns the suffix, so the caption names the server that was tried.
    return captionSuffix(settings);
}

std::array<LookupList, 6> LoadLookupLists(TfrmDMMYSQL& dm, Prompt& prompt) {
    std::array<LookupList, 6> lists;
    // Entry 0 is added to every list before any read, so it exists even when reading fails.
    for (LookupList& list : lists) {
        list.names << QString();
        list.ids << QString();
    }
    for (std::size_t i = 0; i < kLookupTables.size(); ++i) {
        const QString table = QLatin1String(kLookupTables[i].table);
        const QSqlError error = dm.read([&] {
            // finish releases the previous table's result set before the next exec, also before
            // the second attempt inside read.
            dm.MyQuery1.finish();
            dm.MyQuery1.exec(QStringLiteral("select * from ") + table +
                             QStringLiteral(" order by ad"));
            return dm.MyQuery1.lastError();
        });
        if (error.isValid()) {
            prompt.error(dm.failureText(
                QStringLiteral("Seçim listesi okunamadı (%1 tablosu).").arg(table), error));
            // break rather than continue: after one failure only one error is shown, and the
            // remaining lists keep only their empty entry.
            break;
        }
        // Reads by field name, so each look-up table needs the columns ad and id.
        while (dm.MyQuery1.next()) {
            lists[i].names << dm.MyQuery1.value(QStringLiteral("ad")).toString();
            lists[i].ids << dm.MyQuery1.value(QStringLiteral("id")).toString();
        }
    }
    // Releases the last result set, also when the loop stopped early.
    dm.MyQuery1.finish();
    return lists;
}

namespace {

// Closes the query, sets its statement and opens it; false after reporting what failed.
bool openQuery(TfrmDMMYSQL& dm, QSqlQueryModel& model, const QString& statement,
               const QString& what, Prompt& prompt) {
    const QSqlError error = dm.read([&] {
        model.setQuery(statement, dm.MyConnection1);
        return model.lastError();
    });
    if (!error.isValid())
        return true;
    // Empties the model after a failed setQuery, so no half-set query stays in it.
    model.clear();
    prompt.error(dm.failureText(what, error));
    return false;
}

} // namespace

std::optional<int> LoadPersonnel(TfrmDMMYSQL& dm, const PersonnelFilter& filter, Prompt& prompt) {
    if (!openQuery(dm, dm.qryper, PersonnelQuery(filter),
                   QStringLiteral("Personel listesi okunamadı."), prompt))
        return std::nullopt;
    // The driver holds the whole answer, so its size is known while the grid fetches lazily.
    return dm.qryper.query().size();
}

bool LoadChosenTerminals(TfrmDMMYSQL& dm, Prompt& prompt) {
    // Only rows whose secim is 1, the ones chosen in the terminal editor.
    return openQuery(dm, dm.qrycihaz, QStringLiteral("select * from terminaller where secim=1"),
                     QStringLiteral("Seçili terminallerin listesi okunamadı."), prompt);
}
