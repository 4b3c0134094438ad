/*
 * Remembers which export files were already converted, keyed by the SHA-256 of their contents in
 * the log database's ConvertedFile table. Before the same contents are converted again, the user
 * is asked to confirm. convertExportFileOnce hashes the file, looks the hash up and runs
 * convertExportFile. It stores the digest with the path, time and line count only after a
 * conversion that succeeded.
 */
#include "converted_files.h"

#include "log_database.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace {

// remember writes times in this format and convertedAt parses them with it, so the two must stay
// the same.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

} // namespace

// The hash is of the contents, not the path, so a renamed copy is still recognised. The result is
// empty when the file cannot be opened or read.
QByteArray ConvertedFiles::digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

std::optional<QDateTime> ConvertedFiles::convertedAt(const QByteArray& digest) {
    QSqlQuery query =
        log_.run(QStringLiteral("SELECT Converted FROM ConvertedFile WHERE Digest = ?"),
                 {QString::fromLatin1(digest)});
    if (!query.next())
        return std::nullopt;
    // A stored time that does not match TimeFormat still returns a value: an invalid QDateTime.
    return QDateTime::fromString(query.value(0).toString(), TimeFormat);
}

void ConvertedFiles::remember(const QByteArray& digest, const QString& path, int lines) {
    // Stores the absolute path, the current local time and the line count.
    log_.run(QStringLiteral("INSERT OR REPLACE INTO ConvertedFile (Digest, FileName, Converted, "
                            "Lines) VALUES (?, ?, ?, ?)"),
             {QString::fromLatin1(digest), QFileInfo(path).absoluteFilePath(),
              QDateTime::currentDateTime().toString(TimeFormat), lines});
}

QString convertAgainQuestion(const QDateTime& when) {
    return QStringLiteral("Bu dosya %1 tarihinde aktarıldı. Yine de aktarılsın mı?")
        .arg(when.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

std::optional<int> convertExportFileOnce(const QString& programFolder, const QString& path,
                                         bool again, const TextFormats& formats, Prompt& prompt,
                                         LineSink& memo, Progress& progress,
                                         const WorkbookReaderOptions& readerOptions) {
    QByteArray digest;
    try {
        // The log is opened inside the try block and closed before the conversion; a failure to
        // open it stops the run before anything is converted.
        LogDatabase log(programFolder);
        ConvertedFiles converted(log);
        digest = ConvertedFiles::digest(path);
        // An unreadable file gets the conversion's own message.
        if (!digest.isEmpty() && !again) {
            if (const std::optional<QDateTime> when = converted.convertedAt(digest))
                if (!prompt.confirm(convertAgainQuestion(*when)))
                    return std::nullopt;
        }
    } catch (const std::exception& e) {
        prompt.error(QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    const std::optional<int> lines =
        convertExportFile(programFolder, path, formats, prompt, memo, progress, readerOptions);
    // Only a successful conversion with a digest is recorded.
    if (lines && !digest.isEmpty()) {
        try {
            LogDatabase log(programFolder);
            ConvertedFiles(log).remember(digest, path, *lines);
        } catch (const std::exception& e) {
            // The lines are in veri.txt; only the reminder is missing.
            prompt.error(QString::fromUtf8(e.what()));
        }
    }
    return lines;
}
