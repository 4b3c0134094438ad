/*
 * Rebuilds the scratch table ENROLLINFO from the terminal's user list, then deletes the users it
 * holds with privilege 2 or 8. The listing runs inside the BeginDeviceWork/EndDeviceWork wrap, and
 * a failed listing leaves the table empty, so nothing is deleted. Each privilege-2 or privilege-8
 * enroll number for which namesOneUser holds is collected. After one confirmation, the whole list
 * goes to the terminal as pipelined deletions. Two counters shared with the pipeline callbacks
 * tell how far the terminal got if the link breaks.
 */
#include "admin_cancel.h"

#include "prompt.h"
#include "terminal_session.h"
#include "text_escape.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <stdexcept>

namespace {

void exec(QSqlQuery& query, const QString& statement) {
    if (!query.exec(statement))
        throw std::runtime_error(query.lastError().text().toStdString());
}

// Steps 5 and 6: every user of the terminal becomes one ENROLLINFO row.
void listUsers(DeviceSession& session, QSqlDatabase& dataDb, DeviceWork& work, Prompt& prompt) {
    // A refused listing only shows a message and returns, so ENROLLINFO stays empty and
    // cancelAdministrators later finds no administrators.
    std::vector<UserPtr> users;
    if (!attendanceTerminal(session)->listUsers(QStringLiteral("0"), users, &work)) {
        prompt.message(QStringLiteral("get all enroll: Fail"));
        return;
    }
    QSqlQuery insert(dataDb);
    if (!insert.prepare(
            QStringLiteral("insert into ENROLLINFO (No, EnNo, Fp, Priv) values (?, ?, ?, ?)")))
        throw std::runtime_error(insert.lastError().text().toStdString());
    // No is the list position starting at 0, and Fp is always "1". Priv is stored as number text,
    // so privilege 8 becomes '8', which is the text the later select compares against.
    for (std::size_t i = 0; i < users.size(); ++i) {
        insert.addBindValue(static_cast<int>(i));
        insert.addBindValue(users[i]->EnrollNumber);
        insert.addBindValue(QStringLiteral("1"));
        insert.addBindValue(QString::number(users[i]->Privilege));
        if (!insert.exec())
            throw std::runtime_error(insert.lastError().text().toStdString());
    }
}

// Names how many users go and, for a short list, which ones.
QString deletionQuestion(const QStringList& enrollNumbers) {
    constexpr int kNamed = 10;
    QString which = enrollNumbers.mid(0, kNamed).join(QStringLiteral(", "));
    if (enrollNumbers.size() > kNamed)
        which += QStringLiteral(", ...");
    return QStringLiteral("%1 yönetici kullanıcı (yetki 2 ve 8) terminalden tamamen silinecek "
                          "(sicil no: %2). Devam edilsin mi?")
        .arg(enrollNumbers.size())
        .arg(which);
}

} // namespace

int cancelAdministrators(DeviceSession& session, QSqlDatabase dataDb, Prompt& prompt) {
    QSqlQuery query(dataDb);
    // The table is emptied first so that rows from an earlier run can never be deleted again.
    exec(query, QStringLiteral("delete from ENROLLINFO"));

    DeviceWork work;
    if (BeginDeviceWork(session, work, &prompt)) {
        try {
            listUsers(session, dataDb, work, prompt);
        } catch (...) {
            // Do not leave the terminal marked busy behind a failed listing.
            try {
                EndDeviceWork(session, work, nullptr);
            } catch (const DeviceError&) {
            }
            throw;
        }
        EndDeviceWork(session, work, &prompt);
    }

    // This select reads only what listUsers just wrote, because the table was emptied above.
    exec(query, QStringLiteral("select * from ENROLLINFO where Priv='2' or Priv='8' "));
    QStringList administrators;
    while (query.next()) {
        const QString enrollNumber = query.value(QStringLiteral("EnNo")).toString().trimmed();
        if (namesOneUser(enrollNumber))
            administrators.append(enrollNumber);
    }
    if (administrators.isEmpty())
        return 0;
    if (!prompt.confirm(deletionQuestion(administrators)))
        return 0;

    // The deletions go out pipelined.
    int deleted = 0;
    // sent counts the enroll numbers handed to the pipeline and answered counts the terminal's
    // replies. When the link breaks, administrators[answered] is the first deletion with no reply.
    // For example, with 5 administrators, 3 replies and 2 of them ok, the message reads "2
    // yönetici silindi" and names the fourth.
    qsizetype sent = 0;
    qsizetype answered = 0;
    try {
        attendanceTerminal(session)->deleteUsersPipelined(
            work,
            [&](std::size_t, QString& whom) {
                // The pipeline calls this until it returns End, which happens once every collected
                // number has been sent.
                if (sent == administrators.size())
                    return NextItem::End;
                whom = administrators[sent++];
                return NextItem::Send;
            },
            [&](std::size_t, bool ok) {
                ++answered;
                deleted += ok ? 1 : 0;
            });
    } catch (const DeviceError&) {
        // What the terminal confirmed is deleted; from the first deletion it did not confirm
        // on, nothing is known.
        if (answered < administrators.size())
            prompt.message(QStringLiteral("Bağlantı koptu: %1 yönetici silindi; \"%2\" ve "
                                          "sonrakiler silinmemiş olabilir.")
                               .arg(deleted)
                               .arg(escapeControlCharacters(administrators[answered])));
        throw;
    }
    // A refused deletion is not counted, so the return can be lower than the number confirmed.
    if (deleted > 0)
        prompt.message(QStringLiteral("Tüm Yöneticiler İptal Edildi...."));
    return deleted;
}
