#include "record_files.h"

#include "app_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Large enough that 200,000 lines cost a few hundred writes, small enough to stay cheap.
constexpr qsizetype BufferLimit = 64 * 1024;

// A few lines: what a file must have room for before a terminal is read.
constexpr qint64 RoomForLines = 4096;

QString systemError(const QString& what, const QString& path, int error = errno) {
    return QStringLiteral("%1 %2: %3")
        .arg(what, path, QString::fromLocal8Bit(std::strerror(error)));
}

QString backupFolder(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("yedek_selvanor"));
}

// The folder yedek_selvanor, made when missing (0755 whatever the umask).
void makeBackupFolder(const QString& folder) {
    if (!makeFolder(folder, FolderMode::Shared))
        throw RecordFileError(QStringLiteral("Klasör oluşturulamadı: %1").arg(folder));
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

void RecordFile::lockOnly() {
    int rc;
    do {
        rc = ::flock(fd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        throw RecordFileError(systemError(QStringLiteral("Kayıt dosyası kilitlenemedi:"), path_));
    locked_ = true;
}

qint64 RecordFile::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw RecordFileError(systemError(QStringLiteral("Kayıt dosyası okunamadı:"), path_));
    return st.st_size;
}

QByteArray RecordFile::read(qint64 offset, qint64 size) const {
    QByteArray out(static_cast<qsizetype>(std::max<qint64>(0, size)), Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const ssize_t n =
            ::pread(fd_, out.data() + got, static_cast<size_t>(size - got), offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw RecordFileError(systemError(QStringLiteral("Kayıt dosyası okunamadı:"), path_));
        if (n == 0)
            break;
        got += n;
    }
    out.truncate(static_cast<qsizetype>(got));
    return out;
}

void RecordFile::reserve(qint64 at, qint64 size) {
    const QString what = QStringLiteral("Kayıt dosyasına yazılamadı:");
    // A write past the file-size limit would stop in the middle of a line.
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(at + size) > limit.rlim_cur)
        throw RecordFileError(systemError(what, path_, EFBIG));
    // The blocks are taken before the lines are written: a full disk refuses them here, and
    // the lines are not begun. File systems that cannot do this are written as before.
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, at, size) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        throw RecordFileError(systemError(what, path_));
}

void RecordFile::checkRoom() {
    reserve(size(), RoomForLines);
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
    // Record files are only appended to: a piece that would not fit is not begun, so the file
    // does not end in half a line and nothing has to be taken back.
    reserve(this->size(), size);
    qsizetype left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw RecordFileError(
                systemError(QStringLiteral("Kayıt dosyasına yazılamadı:"), path_));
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
    makeBackupFolder(backup);
    files_.push_back(std::make_unique<RecordFile>(QDir(backup).filePath(backupFileName(today))));
    if (second)
        files_.push_back(std::move(second));
    for (const auto& file : files_)
        paths_ << file->path();
    recordFiles_ = static_cast<int>(files_.size());
    for (ApartFile which : {ApartFile::Outside, ApartFile::Faulty}) {
        paths_ << apartPath(folder, which);
        files_.push_back(nullptr);
    }
}

RecordFiles::RecordFiles(const QStringList& paths)
    : paths_(paths), recordFiles_(static_cast<int>(paths.size()) - 2) {
    for (int i = 0; i < paths_.size(); ++i) {
        // Files apart that are not there yet are made when a line goes to them.
        const bool apart = i >= recordFiles_;
        files_.push_back(apart && !QFileInfo::exists(paths_.at(i))
                             ? nullptr
                             : std::make_unique<RecordFile>(paths_.at(i)));
    }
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

QString RecordFiles::apartPath(const QString& folder, ApartFile which) {
    return QDir(backupFolder(folder))
        .filePath(which == ApartFile::Outside ? QStringLiteral("tarih_disi.txt")
                                              : QStringLiteral("hatali_kayit.txt"));
}

void RecordFiles::lockOnly() {
    for (auto& file : files_) {
        if (file)
            file->lockOnly();
    }
    locked_ = true;
}

QStringList RecordFiles::endFragments() {
    QStringList ended;
    for (auto& file : files_) {
        if (file && file->endFragment())
            ended << fragmentEndedText(file->path());
    }
    return ended;
}

void RecordFiles::unlock() {
    writeLines();
    for (auto& file : files_) {
        if (file)
            file->unlock();
    }
    locked_ = false;
}

void RecordFiles::checkWritable() {
    for (int i = 0; i < paths_.size(); ++i) {
        if (files_[static_cast<std::size_t>(i)]) {
            files_[static_cast<std::size_t>(i)]->checkRoom();
            continue;
        }
        // A file apart that is not there: opening it is enough where it exists; here its
        // folder must take a new file with a few lines, tried on a file of our own.
        const QFileInfo info(paths_.at(i));
        if (info.exists()) {
            apart(i - recordFiles_ == 0 ? ApartFile::Outside : ApartFile::Faulty).checkRoom();
            continue;
        }
        makeBackupFolder(info.absolutePath());
        QTemporaryFile probe(info.absolutePath() + QStringLiteral("/.yazma-denemesi-XXXXXX"));
        if (!probe.open())
            throw RecordFileError(QStringLiteral("Kayıt dosyası açılamadı: %1: %2")
                                      .arg(paths_.at(i), probe.errorString()));
        RecordFile(probe.fileName()).checkRoom();
    }
}

RecordFile& RecordFiles::apart(ApartFile which) {
    const std::size_t index =
        static_cast<std::size_t>(recordFiles_) + (which == ApartFile::Outside ? 0u : 1u);
    if (!files_[index]) {
        makeBackupFolder(QFileInfo(paths_.at(static_cast<int>(index))).absolutePath());
        files_[index] = std::make_unique<RecordFile>(paths_.at(static_cast<int>(index)));
        // Taken after the record files, as every writer takes them.
        if (locked_) {
            files_[index]->lockOnly();
            files_[index]->endFragment();
        }
    }
    return *files_[index];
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

void RecordFiles::appendApart(ApartFile which, const QString& line) {
    writeLines();
    const QByteArray bytes = line.toUtf8() + "\r\n";
    apart(which).writeLines(bytes.constData(), bytes.size());
}

void RecordFiles::writeLines() {
    if (lines_.isEmpty())
        return;
    // Taken out first: lines a failing file did not take are not offered again.
    const QByteArray piece = std::exchange(lines_, QByteArray());
    lines_.reserve(BufferLimit + 4096);
    // A file that fails does not keep the lines from the others; the first failure is raised.
    std::exception_ptr failure;
    for (int i = 0; i < recordFiles_; ++i) {
        try {
            files_[static_cast<std::size_t>(i)]->writeLines(piece.constData(), piece.size());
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
    for (auto& file : files_) {
        if (file)
            file->sync();
    }
}

QStringList RecordFiles::paths() const {
    return paths_;
}

std::vector<qint64> RecordFiles::sizes() const {
    std::vector<qint64> sizes;
    for (int i = 0; i < paths_.size(); ++i) {
        const auto& file = files_[static_cast<std::size_t>(i)];
        sizes.push_back(file ? file->size() : QFileInfo(paths_.at(i)).size());
    }
    return sizes;
}

RecordFile& RecordFiles::file(int index) {
    if (index >= recordFiles_)
        return apart(index == recordFiles_ ? ApartFile::Outside : ApartFile::Faulty);
    return *files_[static_cast<std::size_t>(index)];
}

QString fragmentEndedText(const QString& path) {
    return QStringLiteral("Kayıt dosyası yarım bir satırla bitiyordu; o satır sonlandırıldı: %1")
        .arg(path);
}
