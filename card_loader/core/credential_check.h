#pragma once
// Before a credential run writes or removes anything: everything it would meet that stops it
// half-way (a number a terminal cannot take, a terminal row whose values are not numbers) and
// listed people who are one user on the terminal, one overwriting the other. A run that would
// stop does not start, and the user reads every such person and terminal in one message.

#include "credential_request.h"

#include <QStringList>
#include <optional>

class LineSink;
class Prompt;

enum class CredentialOperation { Upload, Remove }; // "Cihaza Yükle", "Cihazdan Sil"

// The user number a terminal knows a person by: kartno read as a whole number, so blanks and
// leading zeros drop ("00012" and "12" are one user). Empty when kartno is not a whole number
// of the signed 32-bit range.
std::optional<qint32> terminalUserNumber(const QString& kartno);

// The people of persons that are one terminal user with another one of them, one Turkish line
// per user number naming each of them.
QStringList sharedUserProblems(const QVector<CredentialPerson>& persons);

// What would stop a run of request or write one terminal user for two people, one Turkish line
// each: the chosen terminals first, then the people in list order. Empty when it may start.
// People are checked only when a terminal of either family is chosen, as only those are
// written to.
QStringList credentialRunProblems(const CredentialRequest& request, CredentialOperation operation);

// The one message: that the run did not start, nothing was written or removed and where to
// mend it, then each problem on a line of its own.
QString refusalMessage(const QStringList& problems, CredentialOperation operation);

// Checked before the first write: with problems, Memo5 is emptied, refusalMessage is shown as an
// error and the result is true: the run is not to start.
bool refuseCredentialRun(const CredentialRequest& request, CredentialOperation operation,
                         Prompt& prompt, LineSink& memo);
