#include "credential_check.h"

#include "control_codec.h"
#include "prompt.h"
#include "text_escape.h"
#include "whole_number.h"

#include <QMap>

namespace {

// A person as messages name them: Kart No and name, as read.
QString personName(const CredentialPerson& person) {
    return (escapeControlCharacters(person.kartno.trimmed()) + QLatin1Char(' ') +
            escapeControlCharacters(person.isim.trimmed()))
        .trimmed();
}

// What a "SelvanoNorvi" terminal cannot take of a person's credential: a card that is no
// whole number, a password that is not digits within the whole numbers (not shown).
QString controlCredentialProblem(const QString& credential, CredentialKind kind) {
    const QString why = QStringLiteral(" (SelvanoNorvi terminallerine yazılamaz).");
    if (kind == CredentialKind::Card) {
        const QString problem = numberProblem(QStringLiteral("Kart Id"), credential);
        return problem.isEmpty() ? QString() : problem + why;
    }
    bool whole = false;
    credential.toInt(&whole, 10); // as the run reads it first
    if (whole && control::passwordValue(credential))
        return QString();
    return QStringLiteral("Şifre yalnız rakamlardan oluşan, 2147483647'yi geçmeyen bir sayı "
                          "olmalı") +
           why;
}

} // namespace

std::optional<qint32> terminalUserNumber(const QString& kartno) {
    bool ok = false;
    const qint32 number = kartno.toInt(&ok, 10); // as wholeNumber reads it for the terminal
    return ok ? std::optional<qint32>(number) : std::nullopt;
}

QStringList sharedUserProblems(const QVector<CredentialPerson>& persons) {
    QVector<qint32> numbers; // in the order of their first person
    QMap<qint32, QStringList> names;
    for (const CredentialPerson& person : persons) {
        const std::optional<qint32> number = terminalUserNumber(person.kartno);
        if (!number)
            continue;
        if (!names.contains(*number))
            numbers << *number;
        names[*number] << personName(person);
    }
    QStringList problems;
    for (const qint32 number : numbers) {
        QStringList sharing = names.value(number);
        if (sharing.size() < 2)
            continue;
        const QString last = sharing.takeLast();
        problems << sharing.join(QStringLiteral(", ")) + QStringLiteral(" ve ") + last +
                        QStringLiteral(": terminalde aynı kullanıcı (%1); Kart No'lardan biri "
                                       "PDKS'de değiştirilmeli.")
                            .arg(number);
    }
    return problems;
}

QStringList credentialRunProblems(const CredentialRequest& request, CredentialOperation operation) {
    QStringList problems;
    bool written = false; // a terminal of either family is chosen
    bool control = false;
    for (const TerminalValues& terminal : request.terminals) {
        problems << terminalValueProblems(terminal);
        const DeviceFamily family = familyOf(terminal.cihaztipi);
        control = control || family == DeviceFamily::Control;
        written = written || family != DeviceFamily::None;
    }
    if (!written)
        return problems;

    const bool upload = operation == CredentialOperation::Upload;
    const bool listed = request.scope == PersonScope::Listed;
    if (!listed && request.persons.isEmpty()) {
        // An upload logs the empty credential; a removal would need the person's number.
        if (!upload)
            problems << QStringLiteral("Personel listesinde seçili kişi yok.");
        return problems;
    }
    // The people the run sends to the terminals: an upload passes over an empty credential.
    QVector<CredentialPerson> sent;
    for (const CredentialPerson& person : listed ? request.persons : request.persons.mid(0, 1)) {
        if (!upload || !credentialOf(request.kind, person).isEmpty())
            sent << person;
    }
    for (const CredentialPerson& person : sent) {
        const QString name = personName(person) + QStringLiteral(": ");
        if (const QString problem = numberProblem(QStringLiteral("Kart No"), person.kartno);
            !problem.isEmpty())
            problems << name + problem + QStringLiteral(" (terminalde kullanıcı numarası olur).");
        if (upload && control)
            if (const QString problem =
                    controlCredentialProblem(credentialOf(request.kind, person), request.kind);
                !problem.isEmpty())
                problems << name + problem;
    }
    if (listed)
        problems << sharedUserProblems(sent);
    return problems;
}

QString refusalMessage(const QStringList& problems, CredentialOperation operation) {
    const QString head =
        operation == CredentialOperation::Upload
            ? QStringLiteral("Cihaza Yükle başlamadı: hiçbir terminale bir şey yazılmadı.")
            : QStringLiteral("Cihazdan Sil başlamadı: hiçbir terminalden bir şey silinmedi.");
    return head +
           QStringLiteral(" Aşağıdakileri (personeli PDKS'de, terminalleri Terminal "
                          "Tanımlama'da) düzeltip yeniden deneyin:\n- ") +
           problems.join(QStringLiteral("\n- "));
}

bool refuseCredentialRun(const CredentialRequest& request, CredentialOperation operation,
                         Prompt& prompt, LineSink& memo) {
    const QStringList problems = credentialRunProblems(request, operation);
    if (problems.isEmpty())
        return false;
    memo.clear();
    prompt.error(refusalMessage(problems, operation));
    return true;
}
