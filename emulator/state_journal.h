#pragma once
// The journal beside an emulated terminal's state file (`<state>.journal`): one compact JSON
// object per line, appended for every change while a link is served, so that storing a card
// costs one short line instead of the whole file. Each line holds absolute values, so replaying
// a journal twice gives the same state:
//   {"set": {"comm_status": 1, ...}}  top-level keys replaced ("records": [] clears the log)
//   {"user": {...}}                   the whole user, replacing the one of the same number
//   {"user_set": {"enroll_number": "42", "card": "77"}}  those fields of that user replaced
//   {"delete_user": "42"}             that user removed

#include <QByteArray>
#include <QJsonObject>
#include <QString>

QString journalPath(const QString& statePath);

// Applies the journal's lines to the state object, in order. A last line without its end (the
// emulator ended while writing it) is ignored.
void applyJournal(QJsonObject& state, const QByteArray& journal);

// The state file with its journal applied: what the terminal holds, whether or not the
// emulator is running. An empty object when the state file cannot be read.
QJsonObject readStateWithJournal(const QString& statePath);
