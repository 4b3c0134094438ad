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
    return QStringLiteral("pdks-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

TfrmDMMYSQL::Registration::Registration() : name(newConnectionName()) {
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
}

TfrmDMMYSQL::Registration::~Registration() {
    QSqlDatabase::removeDatabase(name);
}

TfrmDMMYSQL::TfrmDMMYSQL()
    : MyConnection1(QSqlDatabase::database(registration_.name, false)), MyQuery1(MyConnection1),
      tblterminaller(nullptr, MyConnection1) {
    // Posted by the editor window when a row is left, a check box clicked or the window closed.
    tblterminaller.setEditStrategy(QSqlTableModel::OnManualSubmit);
}

QString TfrmDMMYSQL::errorText(const QSqlError& error) const {
    if (!MyConnection1.isOpen()) {
        const QString why = MyConnection1.lastError().text();
        return why.isEmpty() ? QStringLiteral("Not connected to the database") : why;
    }
    return error.text();
}

QString TfrmDMMYSQL::NextCode(const QString& table, const QString& column) {
    // Codes are text ("09"): compared as text "99" would stay above "100" and the code after
    // 99 would repeat, so the greatest code is taken as a number.
    QSqlQuery query(MyConnection1);
    if (!query.exec(QStringLiteral("select max(cast(") + column +
                    QStringLiteral(" as signed)) as max from ") + table + QLatin1Char(' ')))
        throw std::runtime_error(errorText(query.lastError()).toStdString());
    qint64 next = 1;
    if (query.next())
        next = query.value(QStringLiteral("max")).toLongLong() + 1;
    return QString::number(next);
}

QString connectionFailureReason(const QSqlError& error) {
    // The client library's error numbers, in words a user can act on.
    QString reason;
    switch (error.nativeErrorCode().toInt()) {
    case 1045:
        reason = QStringLiteral("Kullanıcı adı ya da şifre yanlış.");
        break;
    case 1044:
        reason = QStringLiteral("Kullanıcının bu veritabanına erişim izni yok.");
        break;
    case 1049:
        reason = QStringLiteral("Sunucuda bu adla bir veritabanı yok.");
        break;
    case 1130:
        reason = QStringLiteral("Sunucu bu bilgisayardan gelen bağlantıları kabul etmiyor.");
        break;
    case 2002:
    case 2003:
        reason = QStringLiteral("Sunucuya ulaşılamadı: sunucu adını, portu ve ağ bağlantısını "
                                "kontrol edin.");
        break;
    case 2005:
        reason = QStringLiteral("Sunucu adı bulunamadı.");
        break;
    case 2006:
    case 2013:
        reason = QStringLiteral("Sunucu zamanında cevap vermedi ya da bağlantıyı kesti.");
        break;
    default:
        reason = QStringLiteral("Sunucu bağlantıyı kabul etmedi.");
    }
    const QString detail = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return detail.trimmed().isEmpty()
               ? reason
               : reason + QStringLiteral(" (") + detail.trimmed() + QLatin1Char(')');
}

bool OpenPdksConnection(QSqlDatabase& db, const PdksSettings& settings, QString* reason) {
    int port = 0;
    try {
        port = wholeNumber(settings.port);
    } catch (const std::exception& e) {
        if (reason)
            *reason = QString::fromStdString(e.what());
        return false;
    }
    db.close();
    settings.applyTo(db, port);
    if (db.open())
        return true;
    if (reason)
        *reason = connectionFailureReason(db.lastError());
    return false;
}

std::optional<QString> TryPdksConnection(const PdksSettings& settings) {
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

std::optional<QString> ConnectDatabase(TfrmDMMYSQL& dm, const QString& settingsPath,
                                       Prompt& prompt) {
    const PdksSettings settings = PdksSettings::read(settingsPath);
    dm.MyConnection1.close();
    try {
        wholeNumber(settings.port); // a Port that is no number is an error, not a failed attempt
    } catch (const std::exception& e) {
        prompt.error(QString::fromStdString(e.what()));
        return std::nullopt;
    }
    QString reason;
    if (!OpenPdksConnection(dm.MyConnection1, settings, &reason))
        prompt.warning(QStringLiteral("Veritabanına bağlanamadı....\n") + reason);
    return QStringLiteral("      [Server=") + settings.server + QStringLiteral(",  Veritabanı=") +
           settings.database + QLatin1Char(']');
}

std::array<LookupList, 6> LoadLookupLists(TfrmDMMYSQL& dm, Prompt& prompt) {
    std::array<LookupList, 6> lists;
    for (LookupList& list : lists) {
        list.names << QString();
        list.ids << QString();
    }
    for (std::size_t i = 0; i < kLookupTables.size(); ++i) {
        dm.MyQuery1.finish();
        if (!dm.MyConnection1.isOpen() || !dm.MyQuery1.exec(QStringLiteral("select * from ") +
                                                            QLatin1String(kLookupTables[i].table) +
                                                            QStringLiteral(" order by ad"))) {
            prompt.error(dm.errorText(dm.MyQuery1.lastError()));
            break;
        }
        while (dm.MyQuery1.next()) {
            lists[i].names << dm.MyQuery1.value(QStringLiteral("ad")).toString();
            lists[i].ids << dm.MyQuery1.value(QStringLiteral("id")).toString();
        }
    }
    dm.MyQuery1.finish();
    return lists;
}

namespace {

// Closes the query, sets its statement and opens it; false after reporting the database's text.
bool openQuery(TfrmDMMYSQL& dm, QSqlQueryModel& model, const QString& statement, Prompt& prompt) {
    if (!dm.MyConnection1.isOpen()) {
        model.clear();
        prompt.error(dm.errorText(QSqlError()));
        return false;
    }
    model.setQuery(statement, dm.MyConnection1);
    if (model.lastError().isValid()) {
        prompt.error(dm.errorText(model.lastError()));
        return false;
    }
    return true;
}

} // namespace

std::optional<int> LoadPersonnel(TfrmDMMYSQL& dm, const PersonnelFilter& filter, Prompt& prompt) {
    if (!openQuery(dm, dm.qryper, PersonnelQuery(filter), prompt))
        return std::nullopt;
    // The driver holds the whole answer, so its size is known while the grid fetches lazily.
    return dm.qryper.query().size();
}

bool LoadChosenTerminals(TfrmDMMYSQL& dm, Prompt& prompt) {
    return openQuery(dm, dm.qrycihaz, QStringLiteral("select * from terminaller where secim=1"),
                     prompt);
}
