#pragma once
// Exported files already converted into veri.txt, remembered in Log.db by their content (a
// copy under another name is the same file), so the same punches are not appended twice.

#include "conversion.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

class LogDatabase;

class ConvertedFiles {
public:
    explicit ConvertedFiles(LogDatabase& log) : log_(log) {}

    // SHA-256 of the file's bytes; empty when it cannot be read.
    static QByteArray digest(const QString& path);
    // When the content was last converted; nothing when never.
    std::optional<QDateTime> convertedAt(const QByteArray& digest);
    void remember(const QByteArray& digest, const QString& path, int lines);

private:
    LogDatabase& log_;
};

// "Bu dosya <tarih> tarihinde aktarıldı. Yine de aktarılsın mı?"
QString convertAgainQuestion(const QDateTime& when);

// convertExportFile, once per content: a file converted before is converted again only when
// again is set or the user answers the question with Yes; a refused one leaves veri.txt as it
// is and returns nothing. The content is remembered after its lines are on disk. Log.db
// problems are shown through prompt and stop the conversion before anything is written.
std::optional<int> convertExportFileOnce(const QString& programFolder, const QString& path,
                                         bool again, const TextFormats& formats, Prompt& prompt,
                                         LineSink& memo, Progress& progress,
                                         const WorkbookReaderOptions& readerOptions = {});
