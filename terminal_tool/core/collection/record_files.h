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
// written in large pieces; sync() writes what is left and waits until the disk has it. Nothing
// is ever taken back: a piece that would not fit (a full disk, a file-size limit) is not begun.
class RecordFile {
public:
    explicit RecordFile(const QString& path);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Exclusive lock shared with every other writer of the file, in any process; waits for it.
    // A file that ends in part of a line (a writer killed mid-write) gets that line ended
    // first; true when that was needed.
    bool lock() {
        lockOnly();
        return endFragment();
    }
    // The lock alone: an unfinished last line is left for the caller to look at first.
    void lockOnly();
    // Ends an unfinished last line; true when there was one.
    bool endFragment();
    void unlock();
    // Throws RecordFileError when a few lines more could not be written now (no room on the
    // disk, the file-size limit reached).
    void checkRoom();
    // The file's size now (written lines only; what the buffer holds is not counted).
    qint64 size() const;
    // Reads size bytes from offset (fewer at the end of the file).
    QByteArray read(qint64 offset, qint64 size) const;
    // Adds the line (as UTF-8) and a carriage return and line feed.
    void appendLine(const QString& line) { appendLine(line.toUtf8()); }
    void appendLine(const QByteArray& line);
    // Writes whole lines (each ending in CR LF) after what was appended before, in one piece
    // where the system allows, so a kill leaves whole lines.
    void writeLines(const char* data, qsizetype size);
    void sync();
    QString path() const { return path_; }

private:
    void writeBuffer();
    // Room for size bytes after the end of the file, or RecordFileError.
    void reserve(qint64 at, qint64 size);

    QString path_;
    int fd_ = -1;
    bool locked_ = false;
    QByteArray buffer_;
};

// Files for records kept apart from the record files, in yedek_selvanor.
enum class ApartFile {
    Outside, // tarih_disi.txt: records dated outside the range read, in the same line format
    Faulty,  // hatali_kayit.txt: records no line can hold, escaped (record_check.h)
};

class RecordFiles {
public:
    // Opens veri.txt, veri2.txt when secondFile, and yedek_selvanor/<mmyyyy>.txt for the month
    // of today (the folder is created when missing), all in folder. Throws RecordFileError.
    RecordFiles(const QString& folder, bool secondFile, const QDate& today);
    // Exactly the files at paths: the record files first (veri.txt, then the copies), then the
    // files apart (tarih_disi.txt, hatali_kayit.txt), as paths() gave them.
    explicit RecordFiles(const QStringList& paths);
    ~RecordFiles();
    RecordFiles(const RecordFiles&) = delete;
    RecordFiles& operator=(const RecordFiles&) = delete;

    static QString backupFileName(const QDate& today);
    static QString apartPath(const QString& folder, ApartFile which);

    // All files, always in the same order, so writers cannot deadlock. Returns a text for each
    // file whose last line had to be ended (see RecordFile::lock).
    QStringList lock() {
        lockOnly();
        return endFragments();
    }
    void lockOnly();
    QStringList endFragments();
    void unlock();
    // Before a terminal is read: throws RecordFileError naming the file when a record file, or
    // a file apart, cannot take lines now (cannot be opened, no room on the disk, the file-size
    // limit reached, a folder that takes no new file).
    void checkWritable();
    // The line goes to veri.txt, then the backup file, then veri2.txt.
    void appendLine(const QString& line);
    // Where lines are built for every file at once: whole lines, each ending in CR LF. After
    // adding to it, call linesAdded(), which writes it out once it is large.
    QByteArray& lines() { return lines_; }
    void linesAdded();
    // The line goes to the file apart at once, after the record lines handed over before it:
    // lines reach the files in the order they were handed over.
    void appendApart(ApartFile which, const QString& line);
    // Flushes and fsyncs every file; throws RecordFileError when one cannot be written.
    void sync();

    // Every file's path and its size now: the record files, then the two apart.
    QStringList paths() const;
    std::vector<qint64> sizes() const;
    // The files in the order of paths(); the record files are the first recordFileCount().
    RecordFile& file(int index);
    int recordFileCount() const { return recordFiles_; }

private:
    void writeLines();
    RecordFile& apart(ApartFile which);

    QStringList paths_; // record files, then the two apart
    int recordFiles_ = 0;
    // In the order of paths_; a file apart is opened when first used.
    std::vector<std::unique_ptr<RecordFile>> files_;
    bool locked_ = false;
    QByteArray lines_;
};

// The report that a file's unfinished last line was ended before new lines were appended.
QString fragmentEndedText(const QString& path);
