#pragma once
// What a credential run works on: the people and the chosen terminals, read from the window's
// lists before the run starts, and which credential it writes or removes.

#include "terminal_definitions.h"

#include <QString>
#include <QVector>

class QSqlQueryModel;
class QSqlRecord;

enum class CredentialKind { Card, Password };      // "kart", "sifre"
enum class PersonScope { SelectedPerson, Listed }; // "Seçili Personel", "Listedeki personeller"

// One row of the personnel list, as read (not trimmed).
struct CredentialPerson {
    QString kartno;
    QString isim;
    QString kartid;
    QString webadres;
    static CredentialPerson fromRecord(const QSqlRecord& record);
};

// The person's credential a run writes: the card number or the password.
QString credentialOf(CredentialKind kind, const CredentialPerson& person);

// Every row of qrycihaz, first to last, values trimmed.
QVector<TerminalValues> chosenTerminals(QSqlQueryModel& qrycihaz);

// The persons of qryper a run works on: for the selected-person scope the row currentRow (none
// when the list has no such row), for the listed scope every row, first to last.
QVector<CredentialPerson> credentialPersons(QSqlQueryModel& qryper, PersonScope scope,
                                            int currentRow);

struct CredentialRequest {
    QVector<TerminalValues> terminals; // rows of qrycihaz
    // SelectedPerson: the current row of the list, or none when the list is empty.
    // Listed: every row of the list, first to last.
    QVector<CredentialPerson> persons;
    PersonScope scope = PersonScope::SelectedPerson;
    CredentialKind kind = CredentialKind::Card;
    // Terminals served at once, each over its own link; the log shows each terminal's lines
    // together, terminal after terminal, as a run of one terminal after the other would.
    int parallel = 1;
};
