// selvanor init: a new local store; selvanor terminal: the terminal list without the window.

#include "commands.h"

#include "console_prompt.h"
#include "terminal_registry.h"
#include "text_escape.h"

#include <QMap>
#include <QTextStream>
#include <cstdio>

namespace {

// The name is appended to folder with no separator added, so folder must already end in one for
// the path to land inside it.
const QString kDataDb = QStringLiteral("Data.db");

// Exit status 2 marks a bad command line, apart from 1 for a failure of the store.
int terminalUsage() {
    std::fputs("usage: selvanor terminal [--folder DIR] add --name N --type ethernet|com|usb\n"
               "           [--ip A] [--port P] [--number N] [--password P] [--com-port X]\n"
               "           [--baud B]\n"
               "       selvanor terminal [--folder DIR] list\n",
               stderr);
    return 2;
}

// "--key value" pairs; false on anything else or a key given twice.
bool parseOptions(const QStringList& args, const QStringList& known, QMap<QString, QString>* out) {
    // Walks the arguments two at a time, args[i] the key and args[i+1] its value; an odd count
    // such as {"--name"} fails on the missing value. Values are not looked at, so "--name --type"
    // takes "--type" as the name.
    for (int i = 0; i < args.size(); i += 2) {
        const QString key = args[i];
        if (!known.contains(key) || i + 1 >= args.size() || out->contains(key))
            return false;
        out->insert(key, args[i + 1]);
    }
    return true;
}

int addTerminal(const QString& folder, const QStringList& args, ConsolePrompt& prompt) {
    QMap<QString, QString> o;
    const QStringList known = {QStringLiteral("--name"),     QStringLiteral("--type"),
                               QStringLiteral("--ip"),       QStringLiteral("--port"),
                               QStringLiteral("--number"),   QStringLiteral("--password"),
                               QStringLiteral("--com-port"), QStringLiteral("--baud")};
    // Besides well-formed options, a name with something other than whitespace is required.
    if (!parseOptions(args, known, &o) || o.value(QStringLiteral("--name")).trimmed().isEmpty())
        return terminalUsage();
    // A missing --type gives an empty string, which fails the check below, so --type is required
    // in practice.
    const QString type = o.value(QStringLiteral("--type"));
    if (type != QLatin1String("ethernet") && type != QLatin1String("com") &&
        type != QLatin1String("usb"))
        return terminalUsage();
    // The editor's defaults for what is not given.
    TerminalRecord row;
    // The name is stored as given; only the message below trims it.
    row.name = o.value(QStringLiteral("--name"));
    row.tip = type;
    row.terminalNo = o.value(QStringLiteral("--number"), QStringLiteral("1"));
    row.comPort = o.value(QStringLiteral("--com-port"), QStringLiteral("1"));
    row.comBaud = o.value(QStringLiteral("--baud"), QStringLiteral("9600"));
    row.ip = o.value(QStringLiteral("--ip"), QStringLiteral("192.168.0.100"));
    row.netPort = o.value(QStringLiteral("--port"), QStringLiteral("5005"));
    row.password = o.value(QStringLiteral("--password"), QStringLiteral("0"));
    try {
        // Opening Data.db or inserting may throw; the error is shown and the exit status is 1. On
        // success the ID that insert returns is printed with the name.
        TerminalRegistry registry(folder + kDataDb);
        const QString id = registry.insert(row);
        prompt.message(QStringLiteral("Terminal eklendi: ID=%1 %2").arg(id, row.name.trimmed()));
        return 0;
    } catch (const std::exception& e) {
        prompt.error(QString::fromUtf8(e.what()));
        return 1;
    }
}

int listTerminals(const QString& folder, ConsolePrompt& prompt) {
    try {
        const TerminalRegistry registry(folder + kDataDb);
        QTextStream out(stdout);
        // Real tabs between the fields; what a field holds (a name from an old list) is
        // escaped, so it can neither end its line nor forge a field.
        for (const TerminalRecord& t : registry.list()) {
            QStringList fields;
            // Six columns in this order: ID, name, type, IP, network port, terminal number;
            // password and COM settings are not printed.
            for (const QString& field : {t.id, t.name, t.tip, t.ip, t.netPort, t.terminalNo})
                fields << escapeControlCharacters(field);
            out << fields.join(QLatin1Char('\t')) << '\n';
        }
        return 0;
    } catch (const std::exception& e) {
        prompt.error(QString::fromUtf8(e.what()));
        return 1;
    }
}

} // namespace

// Any argument left over gives usage and exit status 2.
int runInit(const QString& folder, const QStringList& args) {
    ConsolePrompt prompt;
    if (!args.isEmpty()) {
        std::fputs("usage: selvanor init [--folder DIR]\n", stderr);
        return 2;
    }
    QString error;
    QStringList created;
    // createStore reports a failure through error and lists the paths it made in created; each of
    // the two files is then told as made or as already there and left untouched, by whether its
    // path is in created.
    if (!TerminalRegistry::createStore(folder, &error, &created)) {
        prompt.error(error);
        return 1;
    }
    for (const QString& name : {kDataDb, QStringLiteral("Log.db")}) {
        const QString path = folder + name;
        prompt.message(created.contains(path)
                           ? QStringLiteral("oluşturuldu: %1").arg(path)
                           : QStringLiteral("zaten var, değiştirilmedi: %1").arg(path));
    }
    return 0;
}

int runTerminal(const QString& folder, const QStringList& args) {
    ConsolePrompt prompt;
    // Everything after "add" is parsed as its options; "list" is accepted only alone, so "list x"
    // gives usage.
    if (args.value(0) == QLatin1String("add"))
        return addTerminal(folder, args.mid(1), prompt);
    if (args.value(0) == QLatin1String("list") && args.size() == 1)
        return listTerminals(folder, prompt);
    return terminalUsage();
}
