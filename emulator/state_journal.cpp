/*
 * Replays journal lines onto a state object, and reads a state file together with its journal.
 * applyJournal works on a copy of the users array and keeps an index from enroll number to array
 * position. Top-level "set" keys go straight into the object. User lines replace, merge, append or
 * remove entries, and the array is written back only if some line touched users.
 * readStateWithJournal reads the journal, then the file, then the journal again, and applies the
 * second journal read once the two reads agree.
 */
#include "state_journal.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

QString journalPath(const QString& statePath) {
    return statePath + QStringLiteral(".journal");
}

// The index is rebuilt whenever positions shift (a whole new array, a removal) and is extended by
// hand on an append, so each lookup below finds the current position of a number.
void applyJournal(QJsonObject& state, const QByteArray& journal) {
    const QString usersKey = QStringLiteral("users");
    const QString numberKey = QStringLiteral("enroll_number");
    QJsonArray users = state.value(usersKey).toArray();
    QHash<QString, qsizetype> index;
    auto reindex = [&] {
        index.clear();
        for (qsizetype i = 0; i < users.size(); ++i)
            index.insert(users.at(i).toObject().value(numberKey).toString(), i);
    };
    reindex();
    bool usersChanged = false;
    qsizetype at = 0;
    for (;;) {
        // Lines run up to each '\n', and text after the last one is never read. A line that does
        // not parse as a JSON object yields an empty object and changes nothing.
        const qsizetype end = journal.indexOf('\n', at);
        if (end < 0)
            break;
        const QJsonObject change = QJsonDocument::fromJson(journal.mid(at, end - at)).object();
        at = end + 1;
        const QJsonObject set = change.value(QStringLiteral("set")).toObject();
        for (auto it = set.begin(); it != set.end(); ++it) {
            if (it.key() == usersKey) {
                usersChanged = true;
                users = it.value().toArray();
                reindex();
            } else {
                state.insert(it.key(), it.value());
            }
        }
        if (change.contains(QStringLiteral("user"))) {
            usersChanged = true;
            const QJsonObject user = change.value(QStringLiteral("user")).toObject();
            const QString number = user.value(numberKey).toString();
            const auto found = index.constFind(number);
            if (found != index.constEnd()) {
                users.replace(found.value(), user);
            } else {
                // The user is appended at the end, so its position is the size before the append
                // and no reindex is needed.
                index.insert(number, users.size());
                users.append(user);
            }
        }
        if (change.contains(QStringLiteral("user_set"))) {
            usersChanged = true;
            const QJsonObject fields = change.value(QStringLiteral("user_set")).toObject();
            const QString number = fields.value(numberKey).toString();
            const auto found = index.constFind(number);
            if (found != index.constEnd()) {
                // Only the named fields are overwritten and the rest of the user stays. A number
                // not yet present becomes a user holding just these fields.
                QJsonObject user = users.at(found.value()).toObject();
                for (auto it = fields.begin(); it != fields.end(); ++it)
                    user.insert(it.key(), it.value());
                users.replace(found.value(), user);
            } else {
                index.insert(number, users.size());
                users.append(fields);
            }
        }
        if (change.contains(QStringLiteral("delete_user"))) {
            const auto found =
                index.constFind(change.value(QStringLiteral("delete_user")).toString());
            // Deleting an unknown number leaves users untouched and does not count as a change.
            if (found != index.constEnd()) {
                usersChanged = true;
                users.removeAt(found.value());
                reindex();
            }
        }
    }
    if (usersChanged)
        state.insert(usersKey, users);
}

namespace {

QByteArray readJournal(const QString& statePath) {
    QFile journal(journalPath(statePath));
    // A journal that is missing or cannot be opened reads as empty, the same as one just emptied.
    return journal.open(QIODevice::ReadOnly) ? journal.readAll() : QByteArray();
}

} // namespace

QJsonObject readStateWithJournal(const QString& statePath) {
    // A running terminal may fold in between: replace the file, then empty the journal. The
    // file is taken only when the journal read before and after it is the same, so it is the
    // file that journal belongs to, or a newer one that already holds it.
    for (int attempt = 0;; ++attempt) {
        const QByteArray before = readJournal(statePath);
        QFile file(statePath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
        const QByteArray after = readJournal(statePath);
        // After 101 reads of the file the loop gives up and applies the latest journal anyway, so
        // a journal that keeps changing cannot hold the loop forever.
        if (before == after || attempt == 100) {
            applyJournal(state, after);
            return state;
        }
    }
}
