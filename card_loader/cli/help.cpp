/*
 * Builds the help texts of cardpush: the general usage and one text per command. The upload and
 * remove texts come from one template, credentialHelp, filled with the command's name and a
 * one-line description, so both show the same options. cardpushHelp puts the program name, the
 * general text and the list of command name and text pairs into a function-local static. The
 * strings are therefore built once, on the first call, and every later call returns the same
 * object.
 */
#include "help.h"

namespace {

// upload and remove take the same choice of people.
// what is UTF-8 text.
QString credentialHelp(const char* name, const char* what) {
    // Both markers are filled by a single two-argument arg call, so text put in for %1 is not
    // scanned again for %2. The name, unlike the description, is read as Latin-1.
    return QStringLiteral(
               "cardpush %1 [--folder DIR] [--kind kart|sifre] [--person KARTNO]\n"
               "           [--status tumu|aktif|pasif] [--search-in kartno|kartid|ad\n"
               "           --search TEXT] [--grup ID] [--bolum ID] [--gorev ID]\n"
               "           [--servis ID] [--bolge ID] [--firma ID] [--parallel N]\n"
               "  %2\n"
               "  --kind: cards (kart, the default) or passwords (sifre). --person: only\n"
               "  the listed person with that card number (leading zeros do not count);\n"
               "  otherwise everyone listed. The list is narrowed as in the window: status\n"
               "  (default aktif), search text in a column (default ad) and the numeric\n"
               "  ids of group, department, duty, service, region and company. Every\n"
               "  person and terminal is checked before the first write: card numbers\n"
               "  that are one user on a terminal (\"00012\" and \"12\") and numbers a\n"
               "  terminal cannot take stop the run before it starts, each person named.\n"
               "  The log lines are printed; exit status 0 when every terminal was done,\n"
               "  1 when some terminal failed (no connection, write mode refused, a person\n"
               "  not written or removed), 2 when an error stopped the run or it did not\n"
               "  start (the reason is printed).\n"
               "  --parallel N: serves up to N chosen terminals (1-64) at once, each over\n"
               "  its own link; each terminal's lines are printed together, terminal after\n"
               "  terminal as without it, and the exit status is the same.\n")
        .arg(QLatin1String(name), QString::fromUtf8(what));
}

} // namespace

const ProgramHelp& cardpushHelp() {
    // Initialized only on the first call, and the returned reference stays valid for the rest of
    // the program. The keys upload and remove are the same words passed to credentialHelp for each
    // command's usage line.
    static const ProgramHelp help{
        QStringLiteral("cardpush"),
        QStringLiteral(
            "Usage: cardpush [--folder DIR] [COMMAND [OPTIONS]]\n"
            "\n"
            "cardpush, the credential loader: reads the personnel of the PDKS database\n"
            "(MySQL) and writes their card numbers or passwords onto the terminals chosen in\n"
            "its table terminaller, or removes them. Without a command the window opens.\n"
            "\n"
            "Options:\n"
            "  --folder DIR   read Settings.ini ([Login] Server, Database; [MySql] User,\n"
            "                 Password, Port) from DIR. Without it, the program's own folder\n"
            "                 when that is writable (a portable copy), otherwise\n"
            "                 ~/.local/share/cardpush.\n"
            "  -h, --help     this text; \"cardpush help COMMAND\" or \"cardpush COMMAND\n"
            "                 --help\" shows one command.\n"
            "\n"
            "Commands:\n"
            "  upload     write cards or passwords onto the chosen terminals\n"
            "  remove     remove them from the chosen terminals\n"),
        {
            {QStringLiteral("upload"),
             credentialHelp("upload", "\"Cihaza Yükle\": writes onto every chosen terminal.")},
            {QStringLiteral("remove"),
             credentialHelp("remove", "\"Cihazdan Sil\": removes from every chosen terminal.")},
        }};
    return help;
}
