#pragma once
// The command-line commands of selvanor. Each takes the program folder and the arguments
// after the command name, prints what the window would show, and returns the exit status.

#include <QString>
#include <QStringList>

struct CollectRunFigures;

int runInit(const QString& folder, const QStringList& args);
// "terminal add --name N --type ethernet|com|usb --ip A --port P --number N --password P
// [--com-port X]" and "terminal list".
int runTerminal(const QString& folder, const QStringList& args);
int runCollect(const QString& folder, const QStringList& args);
// "status [--json] [--terminal NAME] [--parallel N] [--metrics FILE]": every terminal at a glance.
int runStatus(const QString& folder, const QStringList& args);
// collect --metrics FILE: the run's figures and each terminal's from Log.db into FILE; the run's
// exit status, or 2 when the file cannot be written.
int writeCollectMetrics(const QString& folder, const QString& path, const CollectRunFigures& run);
int runConvert(const QString& folder, const QStringList& args);
// "log [--terminal NAME] [--last N]": the run log of Log.db.
int runLog(const QString& folder, const QStringList& args);
int runClock(const QString& folder, const QStringList& args);
int runBells(const QString& folder, const QStringList& args);
int runBackup(const QString& folder, const QStringList& args);
int runRestore(const QString& folder, const QStringList& args);
// "import OLD_FOLDER": the terminals of OLD_FOLDER/Data.mdb and its Settings.ini keys.
int runImport(const QString& folder, const QStringList& args);
