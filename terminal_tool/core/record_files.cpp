#include "record_files.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Large enough that 200,000 lines cost a few hundred writes, small enough to stay cheap.
constexpr qsizetype BufferLimit = 64 * 1024;

QString systemError(const QString& what, const QString& path) {
    return QStringLiteral("%1 %2: %3")
        .arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

QString backupFolder(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("yedek_selvanor"));
}

} // namespace

RecordFile::RecordFile(const QString& path) : path_(path) {
    const QByteArray native = QFile::encodeName(path);
    // Not blocking: a FIFO in the file's place would otherwise hold open() until a reader came.
    do {
        fd_ =
            ::open(native.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0 && errno == ENXIO)
        throw RecordFileError(QStringLiteral("Kayıt dosyası düz bir dosya değil: %1").arg(path));
    if (fd_ < 0)
        throw RecordFileError(systemError(QStringLiteral("Kayıt dosyası açılamadı:"), path));
    // Lines written to a device, a FIFO or a socket are not kept anywhere the attendance
    // software could read them again.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw RecordFileError(QStringLiteral("Kayıt dosyası düz bir dosya değil: %1").arg(path));
    }
    ::fcntl(fd_, F_SETFL, O_APPEND);
    buffer_.reserve(BufferLimit);
}

RecordFile::~RecordFile() {
    // Lines not yet written out on an error path still belong in the file: every line already
    // handed over is kept, as promised to the caller. Failures here cannot be reported.
    if (!buffer_.isEmpty()) {
        try {
            writeBuffer();
        } catch (const RecordFileError&) {
        }
    }
    ::close(fd_); // also releases the lock
}

bool RecordFile::lock() {
    int rc;
    do {
        rc = ::flock(fd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        throw RecordFileError(systemError(QStringLiteral("Kayıt dosyası kilitlenemedi:"), path_));
    locked_ = true;
    return endFragment();
}

bool RecordFile::endFragment() {
    // A writer killed in the middle of write() can leave half a line; the next line must not
    // be glued to it. The fragment stays as a line of its own, so nothing in it is lost.
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw RecordFileError(systemError(QStringLiteral("Kayıt dosyası okunamadı:"), path_));
    if (st.st_size == 0)
        return false;
    char last = 0;
    ssize_t n;
    do {
        n = ::pread(fd_, &last, 1, st.st_size - 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1)
        throw RecordFileError(systemError(QStringLiteral("Kayıt dosyası okunamadı:"), path_));
    if (last == '\n')
        return false;
    buffer_.prepend(last == '\r' ? QByteArray("\n") : QByteArray("\r\n"));
    writeBuffer();
    return true;
}

void RecordFile::unlock() {
    writeBuffer();
    ::flock(fd_, LOCK_UN);
    locked_ = false;
}

void RecordFile::appendLine(const QByteArray& line) {
    buffer_ += line;
    buffer_ += "\r\n";
    if (buffer_.size() >= BufferLimit)
        writeBuffer();
}

void RecordFile::writeBuffer() {
    if (buffer_.isEmpty())
        return;
    // Cleared first: a failed piece is taken back from the file, and must not be tried again.
    const QByteArray piece = std::exchange(buffer_, QByteArray());
    buffer_.reserve(BufferLimit);
    writeLines(piece.constData(), piece.size());
}

void RecordFile::writeLines(const char* data, qsizetype size) {
    if (size == 0)
        return;
    writeBuffer();
    // Where the file ended before this piece: a piece that cannot be written whole (disk full)
    // is taken back, so the file never ends in half a line.
    struct stat st {};
    const off_t before = ::fstat(fd_, &st) == 0 ? st.st_size : -1;
    qsizetype left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const QString text = systemError(QStringLiteral("Kayıt dosyasına yazılamadı:"), path_);
            // Only under the lock is the end of the file ours to take back.
            if (before >= 0 && locked_) {
                [[maybe_unused]] const int ignored = ::ftruncate(fd_, before);
            }
            throw RecordFileError(text);
        }
        data += n;
        left -= n;
    }
}

void RecordFile::sync() {
    writeBuffer();
    int rc;
    do {
        rc = ::fsync(fd_);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        throw RecordFileError(
            systemError(QStringLiteral("Kayıt dosyası diske yazılamadı:"), path_));
}

RecordFiles::RecordFiles(const QString& folder, bool secondFile, const QDate& today) {
    const QDir dir(folder);
    files_.push_back(std::make_unique<RecordFile>(dir.filePath(QStringLiteral("veri.txt"))));
    std::unique_ptr<RecordFile> second;
    if (secondFile)
        second = std::make_unique<RecordFile>(dir.filePath(QStringLiteral("veri2.txt")));
    const QString backup = backupFolder(folder);
    if (!QDir().mkpath(backup))
        throw RecordFileError(QStringLiteral("Klasör oluşturulamadı: %1").arg(backup));
    files_.push_back(std::make_unique<RecordFile>(QDir(backup).filePath(backupFileName(today))));
    if (second)
        files_.push_back(std::move(second));
}

RecordFiles::~RecordFiles() {
    // Lines handed over on an error path still belong in the files; failures cannot be
    // reported here.
    try {
        writeLines();
    } catch (const RecordFileError&) {
    }
}

QString RecordFiles::backupFileName(const QDate& today) {
    return today.toString(QStringLiteral("MMyyyy")) + QStringLiteral(".txt");
}

QStringList RecordFiles::lock() {
    QStringList ended;
    for (auto& file : files_) {
        if (file->lock())
            ended << fragmentEndedText(file->path());
    }
    return ended;
}

void RecordFiles::unlock() {
    writeLines();
    for (auto& file : files_)
        file->unlock();
}

void RecordFiles::appendLine(const QString& line) {
    lines_ += line.toUtf8();
    lines_ += "\r\n";
    linesAdded();
}

void RecordFiles::linesAdded() {
    if (lines_.size() >= BufferLimit)
        writeLines();
}

void RecordFiles::writeLines() {
    if (lines_.isEmpty())
        return;
    // Taken out first: lines a failing file did not take are not offered again.
    const QByteArray piece = std::exchange(lines_, QByteArray());
    lines_.reserve(BufferLimit + 4096);
    // A file that fails does not keep the lines from the others; the first failure is raised.
    std::exception_ptr failure;
    for (auto& file : files_) {
        try {
            file->writeLines(piece.constData(), piece.size());
        } catch (const RecordFileError&) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void RecordFiles::sync() {
    writeLines();
    for (auto& file : files_)
        file->sync();
}

QString fragmentEndedText(const QString& path) {
    return QStringLiteral("Kayıt dosyası yarım bir satırla bitiyordu; o satır sonlandırıldı: %1")
        .arg(path);
}

QStringList appendBackupFolderLines(const QString& folder, const QString& fileName,
                                    const QStringList& lines) {
    const QString backup = backupFolder(folder);
    if (!QDir().mkpath(backup))
        throw RecordFileError(QStringLiteral("Klasör oluşturulamadı: %1").arg(backup));
    RecordFile file(QDir(backup).filePath(fileName));
    QStringList ended;
    if (file.lock())
        ended << fragmentEndedText(file.path());
    for (const QString& line : lines)
        file.appendLine(line);
    file.sync();
    file.unlock();
    return ended;
}

QStringList appendOutOfRangeLines(const QString& folder, const QStringList& lines) {
    return appendBackupFolderLines(folder, QStringLiteral("tarih_disi.txt"), lines);
}
