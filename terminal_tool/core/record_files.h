#pragma once
// The record files: veri.txt, the monthly backup yedek_selvanor/mmyyyy.txt and, when asked,
// veri2.txt. They are only ever appended to. A writer locks them while it appends one
// terminal's lines, so the window and a scheduled collect never interleave, and puts the lines
// on disk (fsync) before anything may be cleared from that terminal.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

// A record file that cannot be created, opened, locked or written; the text names the file.
class RecordFileError : public std::runtime_error {
public:
    explicit RecordFileError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// One regular file opened for appending (created when missing); anything else in its place
// (a FIFO, a device) is refused. Lines are gathered in a buffer and
// written in large pieces; sync() writes what is left and waits until the disk has it.
class RecordFile {
public:
    explicit RecordFile(const QString& path);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Exclusive lock shared with every other writer of the file, in any process; waits for it.
    // A file that ends in part of a line (a writer killed mid-write) gets that line ended
    // first; true when that was needed.
    bool lock();
    void unlock();
    // Adds the line (as UTF-8) and a carriage return and line feed.
    void appendLine(const QString& line) { appendLine(line.toUtf8()); }
    void appendLine(const QByteArray& line);
    // Writes whole lines (each ending in CR LF) after what was appended before, in one piece
    // where the system allows, so a kill leaves whole lines.
    void writeLines(const char* data, qsizetype size);
    void sync();
    QString path() const { return path_; }

private:
    bool endFragment();
    void writeBuffer();

    QString path_;
    int fd_ = -1;
    bool locked_ = false;
    QByteArray buffer_;
};

class RecordFiles {
public:
    // Opens veri.txt, veri2.txt when secondFile, and yedek_selvanor/<mmyyyy>.txt for the month
    // of today (the folder is created when missing), all in folder. Throws RecordFileError.
    RecordFiles(const QString& folder, bool secondFile, const QDate& today);
    ~RecordFiles();
    RecordFiles(const RecordFiles&) = delete;
    RecordFiles& operator=(const RecordFiles&) = delete;

    static QString backupFileName(const QDate& today);

    // All files, always in the same order, so writers cannot deadlock. Returns a text for each
    // file whose last line had to be ended (see RecordFile::lock).
    QStringList lock();
    void unlock();
    // The line goes to veri.txt, then the backup file, then veri2.txt.
    void appendLine(const QString& line);
    // Where lines are built for every file at once: whole lines, each ending in CR LF. After
    // adding to it, call linesAdded(), which writes it out once it is large.
    QByteArray& lines() { return lines_; }
    void linesAdded();
    // Flushes and fsyncs every file; throws RecordFileError when one cannot be written.
    void sync();

private:
    void writeLines();

    std::vector<std::unique_ptr<RecordFile>> files_; // veri.txt, backup, veri2.txt
    QByteArray lines_;
};

// The report that a file's unfinished last line was ended before new lines were appended.
QString fragmentEndedText(const QString& path);

// Appends lines to yedek_selvanor/<fileName> in folder (the folder made when missing): locked,
// appended and synced in one call. Returns what RecordFiles::lock returns.
QStringList appendBackupFolderLines(const QString& folder, const QString& fileName,
                                    const QStringList& lines);

// Keeps records dated outside the read range that a clear would otherwise lose:
// yedek_selvanor/tarih_disi.txt, same line format.
QStringList appendOutOfRangeLines(const QString& folder, const QStringList& lines);
