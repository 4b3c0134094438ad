/*
 * Holds the program's help: the program name, a general usage text, and one text per command keyed
 * by the command's name, all in one ProgramHelp value. The value is a function-local static, so it
 * is built on the first call and each later call returns the same object. The texts restate
 * figures that the command code also holds. The backup and restore default file allenroll.fpt
 * comes from parseArguments in enrollment_commands.cpp, and the [Options], [Login] and [MySql]
 * keys come from kOldSettings in import_commands.cpp. When either side changes, the other has to
 * change with it.
 */
#include "help.h"

// The command entries pair a name with its text, and their names follow the Commands list of the
// general text. A new command therefore needs both its line in that list and its own entry here,
// or one of the two help views will leave it out. The exit status rule 0/1/2 stated here matches
// what runImport, runBackup and runRestore return for success, failed work and wrong arguments.
const ProgramHelp& selvanorHelp() {
    // A local static is initialised once, and C++11 makes that first initialisation thread-safe,
    // so concurrent first calls still build a single copy. The texts hold non-ASCII letters, so
    // the source has to be compiled as UTF-8 for QStringLiteral to keep them intact.
    static const ProgramHelp help{
        QStringLiteral("selvanor"),
        QStringLiteral(
            "Usage: selvanor [--folder DIR] [COMMAND [OPTIONS]]\n"
            "\n"
            "SelvanoR, the terminal data tool: keeps the list of time terminals, downloads\n"
            "their attendance records into veri.txt and looks after their clocks, bells and\n"
            "users. Without a command the window opens; with one, the command runs without\n"
            "a screen and prints what the window would show.\n"
            "\n"
            "Options:\n"
            "  --folder DIR   work in DIR (created if missing): its Settings.ini, Data.db,\n"
            "                 veri.txt, veri2.txt and yedek_selvanor/. Without it, the\n"
            "                 program's own folder when that is writable (a portable copy),\n"
            "                 otherwise ~/.local/share/selvanor.\n"
            "  -h, --help     this text; \"selvanor help COMMAND\" or \"selvanor COMMAND\n"
            "                 --help\" shows one command.\n"
            "  --version      the program's version.\n"
            "\n"
            "Commands:\n"
            "  init       make an empty terminal list\n"
            "  terminal   add or list terminals\n"
            "  collect    download attendance records from all terminals or from one\n"
            "  convert    turn a terminal's USB export into lines of veri.txt\n"
            "  clock      read or set a terminal's clock\n"
            "  bells      read or send a terminal's 24 bell times\n"
            "  backup     copy a terminal's whole enrollment into a file\n"
            "  restore    write an enrollment file back onto a terminal\n"
            "  import     take over the terminals and options of an old installation\n"
            "  log        show the run log: what each collection did at each terminal\n"
            "  status     every terminal at a glance: up or not, how full, its clock, what\n"
            "             waits on it\n"
            "\n"
            "Exit status: 0 success, 1 the work failed (terminal, file), 2 wrong arguments\n"
            "(an unknown command or option), unknown terminal or unreadable terminal list.\n"),
        {
            {QStringLiteral("init"),
             QStringLiteral("selvanor init [--folder DIR]\n"
                            "  Makes Data.db (the terminal list) and Log.db in the folder where\n"
                            "  they are missing and names each file; an existing file is never\n"
                            "  changed.\n")},
            {QStringLiteral("terminal"),
             QStringLiteral(
                 "selvanor terminal [--folder DIR] add --name N --type ethernet|com|usb\n"
                 "           [--ip A] [--port P] [--number N] [--password P] [--com-port X]\n"
                 "           [--baud B]\n"
                 "selvanor terminal [--folder DIR] list\n"
                 "  add: adds a terminal as the editor \"Terminal Ekle-Değiştir\" does;\n"
                 "  what is not given takes the editor's defaults (number 1, address\n"
                 "  192.168.0.100, port 5005, password 0, com port 1, baud 9600).\n"
                 "  list: one terminal a line: ID, name, type, address, port, number,\n"
                 "  separated by tabs, sorted by name in Turkish alphabetical order;\n"
                 "  control characters in a field are written as escapes (\\n, \\t).\n")},
            {QStringLiteral("collect"),
             QStringLiteral(
                 "selvanor collect [--folder DIR] --all [--parallel N] [--new-only]\n"
                 "           [--sync-clock SECONDS] [--metrics FILE]\n"
                 "selvanor collect [--folder DIR] --terminal NAME [--new-only]\n"
                 "           [--sync-clock SECONDS] [--metrics FILE]\n"
                 "  --all: \"Bağlanıp Verileri Aktar\": downloads every terminal of the list in\n"
                 "  turn; prints a line for each terminal that did not answer or had no\n"
                 "  records. Exit status 1 when some terminal failed.\n"
                 "  --terminal NAME: \"Verileri Aktar\" for that terminal only.\n"
                 "  --parallel N: talks to up to N terminals (1-64) at once; the record files\n"
                 "  get the same lines in the same order as one terminal after the other.\n"
                 "  --new-only: appends each record of a terminal once, whatever its date:\n"
                 "  the terminal is known by its serial number and asked only for the\n"
                 "  records after the last one it delivered; a run that ended early\n"
                 "  (killed, a full disk) is finished by the next one. Before a terminal is\n"
                 "  read, the record files and Log.db must take writes (the option \"Yalnız\n"
                 "  yeni kayıtları aktar\", yeniKayit in Settings.ini).\n"
                 "  --sync-clock SECONDS: after the download, sets a terminal's clock to\n"
                 "  this computer's when the two differ by more than SECONDS or its clock\n"
                 "  could not be read.\n"
                 "  The record lines are appended to veri.txt, to the month's file in\n"
                 "  yedek_selvanor/ and, if the option is set, to veri2.txt; the options of\n"
                 "  Settings.ini (veriSil, veriDosya2, dorvak, yeniKayit) apply.\n"
                 "  Standard error gets one line per terminal: name, address, records read,\n"
                 "  lines appended, time taken, the clock's difference from this computer's\n"
                 "  and, on failure, the cause. A terminal that does not answer, breaks off\n"
                 "  or answers too slowly fails alone; the others are still collected.\n"
                 "  Without --new-only and without veriSil every run appends every record\n"
                 "  again: a warning says so. Each terminal's turn is kept in the run log\n"
                 "  (\"selvanor log\").\n"
                 "  --metrics FILE: writes the run's figures for monitoring into FILE in the\n"
                 "  Prometheus text format (a new file renamed over the old one), for a node\n"
                 "  exporter's textfile collector: when the run ended, its exit status, each\n"
                 "  terminal's result, records and lines, and from Log.db each terminal's\n"
                 "  last collection and the failed ones since. Exit status 2 when FILE\n"
                 "  cannot be written.\n")},
            {QStringLiteral("convert"),
             QStringLiteral(
                 "selvanor convert [--folder DIR] [--again] FILE\n"
                 "  \"usb dosya->text (veri.txt)\": converts a terminal's USB export (an\n"
                 "  Excel 97-2003 workbook with sheet Sayfa1, or the .csv file itself) into\n"
                 "  lines appended to veri.txt and prints their number. A file whose content\n"
                 "  was converted before (Log.db remembers it) is refused with exit status\n"
                 "  1; --again converts it anyway.\n")},
            {QStringLiteral("clock"),
             QStringLiteral("selvanor clock [--folder DIR] --terminal NAME --get|--set\n"
                            "  --get prints the terminal's date and time (\"Tarih-Saat Oku\");\n"
                            "  --set sets it to this computer's (\"Tarih-Saat Ayarla\").\n")},
            {QStringLiteral("bells"),
             QStringLiteral(
                 "selvanor bells [--folder DIR] --terminal NAME --get|--set FILE\n"
                 "  --get prints the terminal's 24 bells, one a line; --set FILE sends the 24\n"
                 "  bells of FILE. A line: \"HH:MM:SS <day code> <seconds>\"; day code 0 every\n"
                 "  day, 1 Sunday .. 7 Saturday, 255 none. The whole file is checked before\n"
                 "  the terminal is contacted.\n")},
            {QStringLiteral("backup"),
             QStringLiteral(
                 "selvanor backup [--folder DIR] --terminal NAME [--file F]\n"
                 "  Reads every user of the terminal (fingerprints, card, password, name,\n"
                 "  privilege) into F, by default allenroll.fpt of the folder.\n")},
            {QStringLiteral("restore"),
             QStringLiteral(
                 "selvanor restore [--folder DIR] --terminal NAME [--file F]\n"
                 "  Checks F (by default allenroll.fpt of the folder) and writes its users\n"
                 "  onto the terminal.\n")},
            {QStringLiteral("import"),
             QStringLiteral(
                 "selvanor import [--folder DIR] OLD_FOLDER\n"
                 "  Takes over an old Windows installation: reads table Terminal of\n"
                 "  OLD_FOLDER/Data.mdb (read only, with mdb-export of mdbtools) into\n"
                 "  Data.db of the folder, keeping its rows and skipping terminals that are\n"
                 "  already there, and copies the [Options], [Login] and [MySql] keys of\n"
                 "  OLD_FOLDER/Settings.ini. Both names are found in any letter case; when\n"
                 "  one part fails the other is still done and the error names the part.\n"
                 "  Prints each imported and skipped terminal.\n")},
            {QStringLiteral("log"),
             QStringLiteral(
                 "selvanor log [--folder DIR] [--terminal NAME] [--last N]\n"
                 "  Prints the run log of Log.db, oldest first, one line per terminal and\n"
                 "  collection (window or command): start, end, terminal ID and name,\n"
                 "  records read, lines appended, records cleared, the terminal's serial\n"
                 "  number, result, cause and note, separated by tabs; control characters\n"
                 "  of names and causes are escaped. --last N: the newest N rows (default\n"
                 "  50, 0 for all); --terminal NAME: that terminal's rows only.\n")},
            {QStringLiteral("status"),
             QStringLiteral(
                 "selvanor status [--folder DIR] [--json] [--terminal NAME] [--parallel N]\n"
                 "           [--metrics FILE]\n"
                 "  Asks every terminal of the list (or the one named) who it is, what it\n"
                 "  holds and its clock, and prints a line for each in the list's order:\n"
                 "  name, address, state (tamam, uyarı, hata) with the reasons, serial\n"
                 "  number, model, firmware, users, fingerprints, cards, passwords and\n"
                 "  records against what it can hold, the clock's difference from this\n"
                 "  computer's, the last collection that did not fail with its lines, and the\n"
                 "  records on the terminal that no collection delivered yet; \"?\" for what\n"
                 "  is not known. hata: the terminal did not answer (the cause is given);\n"
                 "  uyarı: something holds more than 90 % of its room, the clock is off by\n"
                 "  more than 120 s or unknown, the information answer was refused or\n"
                 "  unreadable, no collection yet or none for 24 hours, or the last\n"
                 "  collection failed. What a terminal tells is checked: a value that\n"
                 "  cannot be right is shown unknown, text is escaped. A count of each\n"
                 "  state ends the list. What was found is kept in Log.db for the page\n"
                 "  \"Terminal Durumu\".\n"
                 "  --json: one JSON document instead: \"checked\" and \"terminals\", an\n"
                 "  object per terminal with the same figures (null when not known).\n"
                 "  --parallel N: asks up to N terminals (1-64, default 16) at once: up to\n"
                 "  N terminals that do not answer cost one time-out (5 s) together.\n"
                 "  --metrics FILE: the same figures for monitoring in the Prometheus text\n"
                 "  format (a new file renamed over the old one).\n"
                 "  Exit status: 0 every terminal answered, 1 some did not, 2 an error\n"
                 "  stopped it (the list cannot be read, no such terminal, FILE cannot be\n"
                 "  written).\n")},
        }};
    // The reference stays valid until the program ends, because it points at the static above
    // rather than at a temporary.
    return help;
}
