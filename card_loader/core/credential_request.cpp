/*
 * Turns the window's query models into plain values for a run: terminal rows through
 * terminalValuesFromRecord, and personnel rows into CredentialPerson, read by column name. Readers
 * that need every row call fetchAll first, because a lazily fetching model's rowCount counts only
 * the rows fetched so far.
 */
#include "credential_request.h"

#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>

CredentialPerson CredentialPerson::fromRecord(const QSqlRecord& r) {
    // A column the record lacks gives an invalid value, which converts to an empty string.
    const auto text = [&r](const char* column) {
        return r.value(QLatin1String(column)).toString();
    };
    return {text("kartno"), text("isim"), text("kartid"), text("webadres")};
}

namespace {

// A model fetches lazily; a run needs all of it. A model whose query never ran has nothing
// to fetch, though it says it has.
void fetchAll(QSqlQueryModel& model) {
    // Without the isActive test the loop would never end on such a model, since canFetchMore keeps
    // saying yes.
    while (model.query().isActive() && model.canFetchMore())
        model.fetchMore();
}

} // namespace

QVector<TerminalValues> chosenTerminals(QSqlQueryModel& qrycihaz) {
    fetchAll(qrycihaz);
    QVector<TerminalValues> rows;
    for (int row = 0; row < qrycihaz.rowCount(); ++row)
        rows.append(terminalValuesFromRecord(qrycihaz.record(row)));
    return rows;
}

QVector<CredentialPerson> credentialPersons(QSqlQueryModel& qryper, PersonScope scope,
                                            int currentRow) {
    QVector<CredentialPerson> persons;
    if (scope == PersonScope::SelectedPerson) {
        // A negative row, as when nothing is selected, or one past the end leaves the list empty.
        if (currentRow >= 0 && currentRow < qryper.rowCount())
            persons.append(CredentialPerson::fromRecord(qryper.record(currentRow)));
        return persons;
    }
    fetchAll(qryper);
    // Reserved after fetchAll, once rowCount is final.
    persons.reserve(qryper.rowCount());
    for (int row = 0; row < qryper.rowCount(); ++row)
        persons.append(CredentialPerson::fromRecord(qryper.record(row)));
    return persons;
}

QString credentialOf(CredentialKind kind, const CredentialPerson& person) {
    return kind == CredentialKind::Card ? person.kartid : person.webadres;
}
