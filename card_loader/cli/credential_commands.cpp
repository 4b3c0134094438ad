// `cardpush upload` and `cardpush remove`: the runs of "Cihaza Yükle" and "Cihazdan Sil" for
// scripts, e.g. after a nightly PDKS import.

#include "command_options.h"
#include "commands.h"
#include "console_prompt.h"
#include "credential_check.h"
#include "credential_run.h"
#include "tfrmdmmysql.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace {

int usageError(const QString& text) {
    QTextStream(stderr) << "cardpush: " << text << '\n';
    return 2;
}

int credentialCommand(bool upload, const QStringList& arguments, const QString& programFolder) {
    QCommandLineParser parser;
    const QCommandLineOption kind(QStringLiteral("kind"), QString(), QStringLiteral("kart|sifre"),
                                  QStringLiteral("kart"));
    const QCommandLineOption person(QStringLiteral("person"), QString(), QStringLiteral("KARTNO"));
    const QCommandLineOption status(QStringLiteral("status"), QString(),
                                    QStringLiteral("tumu|aktif|pasif"), QStringLiteral("aktif"));
    const QCommandLineOption searchIn(QStringLiteral("search-in"), QString(),
                                      QStringLiteral("kartno|kartid|ad"), QStringLiteral("ad"));
    const QCommandLineOption search(QStringLiteral("search"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption parallel(QStringLiteral("parallel"), QString(), QStringLiteral("N"));
    parser.addOptions({kind, person, status, searchIn, search, parallel});
    std::vector<QCommandLineOption> lookups;
    for (const LookupTable& table : kLookupTables)
        lookups.emplace_back(QLatin1String(table.table), QString(), QStringLiteral("ID"));
    for (const QCommandLineOption& lookup : lookups)
        parser.addOption(lookup);
    if (const QString error = parseCommandOptions(parser, QStringLiteral("cardpush"), arguments);
        !error.isEmpty())
        return usageError(error);

    CredentialRequest request;
    const QString kindText = parser.value(kind);
    if (kindText != QLatin1String("kart") && kindText != QLatin1String("sifre"))
        return usageError(QStringLiteral("--kind takes kart or sifre"));
    request.kind =
        kindText == QLatin1String("kart") ? CredentialKind::Card : CredentialKind::Password;

    if (parser.isSet(parallel)) {
        const std::optional<int> asked = wholeOption(parser, parallel, 1, MaxParallelTerminals);
        if (!asked)
            return usageError(
                QStringLiteral("--parallel takes a number from 1 to %1").arg(MaxParallelTerminals));
        request.parallel = *asked;
    }

    PersonnelFilter filter;
    static const QMap<QString, PersonnelStatus> statuses{{"tumu", PersonnelStatus::All},
                                                         {"aktif", PersonnelStatus::Active},
                                                         {"pasif", PersonnelStatus::Passive}};
    static const QMap<QString, SearchColumn> columns{{"kartno", SearchColumn::Kartno},
                                                     {"kartid", SearchColumn::Kartid},
                                                     {"ad", SearchColumn::Ad}};
    if (!statuses.contains(parser.value(status)))
        return usageError(QStringLiteral("--status takes tumu, aktif or pasif"));
    if (!columns.contains(parser.value(searchIn)))
        return usageError(QStringLiteral("--search-in takes kartno, kartid or ad"));
    filter.status = statuses.value(parser.value(status));
    filter.searchColumn = columns.value(parser.value(searchIn));
    filter.searchText = parser.value(search);
    for (std::size_t i = 0; i < lookups.size(); ++i) {
        if (!parser.isSet(lookups[i]))
            continue;
        bool isId = false;
        const qint64 id = parser.value(lookups[i]).toLongLong(&isId);
        if (!isId) // the id goes into the statement as it is: only a number may
            return usageError(
                QStringLiteral("--%1 takes a numeric id").arg(lookups[i].names().first()));
        filter.lookupIds[i] = id;
    }

    ConsolePrompt prompt;
    TfrmDMMYSQL dm;
    if (!ConnectDatabase(dm, programFolder + QStringLiteral("Settings.ini"), prompt) ||
        !dm.MyConnection1.isOpen() || !LoadPersonnel(dm, filter, prompt) ||
        !LoadChosenTerminals(dm, prompt))
        return 2;

    request.terminals = chosenTerminals(dm.qrycihaz);
    if (parser.isSet(person)) {
        request.scope = PersonScope::SelectedPerson;
        // Found by the user number the terminal gets: "12" finds "00012" too.
        const QString kartno = parser.value(person);
        const std::optional<qint32> number = terminalUserNumber(kartno);
        for (const CredentialPerson& p : credentialPersons(dm.qryper, PersonScope::Listed, 0))
            if (number ? terminalUserNumber(p.kartno) == number : p.kartno == kartno)
                request.persons.append(p);
        if (request.persons.isEmpty()) {
            prompt.error(QStringLiteral("'%1' kart numaralı personel listede yok").arg(kartno));
            return 2;
        }
        // One number is one user on the terminal: which person it should be is for the user
        // to settle in the PDKS, not for us to guess.
        if (request.persons.size() > 1) {
            prompt.error(
                refusalMessage(sharedUserProblems(request.persons),
                               upload ? CredentialOperation::Upload : CredentialOperation::Remove));
            return 2;
        }
    } else {
        request.scope = PersonScope::Listed;
        request.persons = credentialPersons(dm.qryper, PersonScope::Listed, 0);
    }

    TNorviControl NorviControl1;
    NorviControl1.StartControl();
    std::unique_ptr<TDeviceConnection> sdkConnection;
    std::vector<qint32> enrollData(355, 0);
    CredentialDevices devices{NorviControl1, sdkConnection, enrollData};
    StdoutSink memo;
    NullProgress progress;
    int failedTerminals = 0;
    const RunOutcome outcome =
        upload ? uploadCredentials(request, devices, prompt, memo, progress, &failedTerminals)
               : removeCredentials(request, devices, prompt, memo, progress, &failedTerminals);
    if (outcome != RunOutcome::Finished)
        return 2;
    return failedTerminals > 0 ? 1 : 0;
}

} // namespace

int uploadCommand(const QStringList& arguments, const QString& programFolder) {
    return credentialCommand(true, arguments, programFolder);
}

int removeCommand(const QStringList& arguments, const QString& programFolder) {
    return credentialCommand(false, arguments, programFolder);
}
