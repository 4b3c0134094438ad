/*
 * Picks and creates the program folder. An explicit --folder option wins, then a portable
 * executable folder, then the user's data folder, always made absolute and cleaned. makeFolder
 * creates the missing folders with fixed permissions, and withoutFolderOption strips the option
 * from an argument list.
 */
#include "app_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {
const QString kFolder = QStringLiteral("--folder");
const QString kFolderEq = QStringLiteral("--folder=");

// The value of the last --folder option; empty when there is none.
QString folderOption(const QStringList& arguments) {
    QString folder;
    for (int i = 0; i < arguments.size(); ++i) {
        // A trailing "--folder" without a value is ignored, and later occurrences overwrite
        // earlier ones, so "--folder a --folder=b" gives "b".
        if (arguments[i] == kFolder && i + 1 < arguments.size())
            folder = arguments[i + 1];
        else if (arguments[i].startsWith(kFolderEq))
            folder = arguments[i].mid(kFolderEq.size());
    }
    return folder;
}
} // namespace

QString chooseProgramFolder(const QStringList& arguments, const QString& executableFolder,
                            bool executableFolderPortable, const QString& userDataFolder) {
    QString folder = folderOption(arguments);
    if (folder.isEmpty())
        folder = executableFolderPortable ? executableFolder : userDataFolder;
    // A relative folder is resolved against the current working directory, e.g. "data/../x"
    // becomes the working directory plus "/x".
    return QDir::cleanPath(QDir(folder).absolutePath());
}

bool isPortableFolder(const QString& folder) {
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (path == QLatin1String("/usr") || path.startsWith(QLatin1String("/usr/")))
        return false;
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

bool makeFolder(const QString& path, FolderMode mode) {
    // The folders that are missing, from the deepest up.
    QStringList missing;
    // The walk up stops at the first folder that exists, so only folders about to be created are
    // collected; for /a/b/c with /a present it collects /a/b/c and /a/b.
    for (QString folder = QDir::cleanPath(QDir(path).absolutePath());
         !QFileInfo::exists(folder) && !folder.isEmpty() && folder != QLatin1String("/");
         folder = QFileInfo(folder).path())
        missing << folder;
    if (!QDir().mkpath(path))
        return false;
    // chmod sets the bits directly, independent of the umask that mkpath created the folders
    // under.
    const mode_t bits = mode == FolderMode::Secret ? 0700 : 0755;
    for (const QString& folder : missing)
        ::chmod(QFile::encodeName(folder).constData(), bits);
    return true;
}

QString resolveProgramFolder(const QStringList& arguments) {
    const QString executableFolder = QCoreApplication::applicationDirPath();
    QString folder =
        chooseProgramFolder(arguments, executableFolder, isPortableFolder(executableFolder),
                            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    makeFolder(folder, FolderMode::Shared);
    // Only this result gets the separator; chooseProgramFolder's result has none.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool isUserDataFolder(const QString& folder) {
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return QDir::cleanPath(folder) == QDir::cleanPath(userData);
}

QStringList withoutFolderOption(const QStringList& arguments) {
    QStringList rest;
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == kFolder) {
            // The value after a bare --folder is skipped with it; a trailing "--folder" alone is
            // dropped too.
            ++i;
            continue;
        }
        if (!arguments[i].startsWith(kFolderEq))
            rest << arguments[i];
    }
    return rest;
}
