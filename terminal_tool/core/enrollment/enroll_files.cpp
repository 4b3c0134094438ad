/*
 * Moves enrollment data between the editing state and files: one fingerprint template as raw
 * bytes, the whole enrollment set in one file, or one file per user under userdata/. Every method
 * first asks the prompt for a name, and an empty name returns false with the state untouched.
 * Loading replaces state_.loadedUsers and then refills the rows through the given filler. Raw
 * template file failures throw, while enrollment-file failures only show a message and return
 * false.
 */
#include "enroll_files.h"

#include "app_folder.h"
#include "prompt.h"
#include "whole_transfer.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <stdexcept>

namespace {

// Pairs the file name with Qt's error text; callers throw the result.
std::runtime_error fileError(const QFile& file) {
    return std::runtime_error(
        QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()).toStdString());
}

} // namespace

EnrollFiles::EnrollFiles(EnrollState& state, EnrollRowView& rows, Prompt& prompt,
                         const QString& programFolder)
    : state_(state), rows_(rows), prompt_(prompt), programFolder_(programFolder) {}

// Looks for ".fpt" anywhere in the name, not only at the end: "a" becomes "a.fpt", but "a.fpt.old"
// is left as it is.
QString EnrollFiles::completeFptName(const QString& name) {
    return name.contains(QStringLiteral(".fpt")) ? name : name + QStringLiteral(".fpt");
}

// The path is joined as plain text, so programFolder_ must already end with a separator.
QString EnrollFiles::userDataFolder() const {
    return programFolder_ + QStringLiteral("userdata/");
}

bool EnrollFiles::saveFingerprint() {
    const QString name = prompt_.saveFileName(programFolder_, QString(), fingerprintFilter());
    if (name.isEmpty())
        return false;
    QFile file(completeFptName(name));
    const QByteArray bytes(reinterpret_cast<const char*>(state_.fingerprint.data()),
                           static_cast<qsizetype>(state_.fingerprint.size()));
    // A short write or a failed flush also throws, and the truncated file may be left behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush())
        throw fileError(file);
    return true;
}

bool EnrollFiles::openFingerprint() {
    const QString name = prompt_.openFileName(programFolder_, fingerprintFilter());
    if (name.isEmpty())
        return false;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(file);
    // At most FingerprintTemplateSize bytes are read; anything after them in the file is ignored.
    const QByteArray bytes = file.read(FingerprintTemplateSize);
    // An empty result with no error is an empty file, which falls through to the short-file
    // warning below.
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError)
        throw fileError(file);
    // The bytes go to the front of a full-size buffer, so the state always holds
    // FingerprintTemplateSize bytes; a 300-byte file fills the first 300 and triggers the warning.
    ByteVector buffer = NewByteVector(FingerprintTemplateSize);
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    state_.fingerprint = buffer;
    if (bytes.size() < FingerprintTemplateSize)
        prompt_.warning(QStringLiteral("Parmak izi dosyası %1 bayt, %2 bayttan kısa: eksik "
                                       "kısım sıfırla dolduruldu.")
                            .arg(bytes.size())
                            .arg(FingerprintTemplateSize));
    return true;
}

bool EnrollFiles::saveAll() {
    const QString name = prompt_.saveFileName(programFolder_, QStringLiteral("AllEnrollData.fpt"),
                                              fingerprintFilter());
    if (name.isEmpty())
        return false;
    const bool ok = CoEnrollFile()->SaveAllEnrolls(completeFptName(name), state_.wholeSet);
    prompt_.message(ok ? QStringLiteral("save all enroll success")
                       : QStringLiteral("save all enroll fail"));
    return ok;
}

bool EnrollFiles::openAll(EnrollRowFiller& rows) {
    const QString name = prompt_.openFileName(programFolder_, fingerprintFilter());
    if (name.isEmpty())
        return false;
    if (!CoEnrollFile()->LoadAllEnrolls(name, state_.wholeSet)) {
        prompt_.message(QStringLiteral("open all enroll fail"));
        return false;
    }
    // The rows and a later saveOne now work on every user of the loaded set.
    state_.loadedUsers = state_.wholeSet;
    rows_.clearRows();
    for (const UserPtr& user : state_.loadedUsers)
        rows.addRow(*user);
    prompt_.message(QStringLiteral("open all enroll success"));
    return true;
}

bool EnrollFiles::saveOne() {
    const QString folder = userDataFolder();
    // It holds fingerprints: its owner's only.
    if (!makeFolder(folder, FolderMode::Secret))
        throw std::runtime_error(
            QStringLiteral("%1: klasör oluşturulamadı").arg(folder).toStdString());
    // Every refused save counts: the closing message means that all of them were written.
    // A refused save skips the rest of its row's users.
    bool allSaved = true;
    // Only the latest failed row is kept, so later users of that row are skipped while other rows
    // still go on.
    int failedRow = -1;
    for (const TickedUser& ticked : usersOfTickedRows(rows_, state_.loadedUsers)) {
        if (ticked.row == failedRow)
            continue;
        const IUserExt& user = *ticked.user;
        // Each file is named after the enroll number, so two users with the same number write the
        // same file.
        if (!CoEnrollFile()->SaveOneEnroll(
                folder + QStringLiteral("OD_") + user.EnrollNumber + QStringLiteral(".db"), user)) {
            prompt_.message(QStringLiteral("save one enroll to file fail"));
            allSaved = false;
            failedRow = ticked.row;
        }
    }
    if (allSaved)
        prompt_.message(QStringLiteral("save one enroll to file success"));
    return allSaved;
}

bool EnrollFiles::openOne(EnrollRowFiller& rows) {
    const QStringList names = prompt_.openFileNames(userDataFolder(), oneEnrollFilter());
    if (names.isEmpty())
        return false;
    // Cleared before loading: a failed file leaves loadedUsers holding only the users read before
    // it, while the rows still show the old list.
    state_.loadedUsers.clear();
    state_.loadedUsers.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names) {
        const UserPtr user = CoUserExt();
        if (!CoEnrollFile()->LoadOneEnroll(name, *user)) {
            prompt_.message(QStringLiteral("open one enroll file fail"));
            return false;
        }
        state_.loadedUsers.push_back(user);
    }
    rows_.clearRows();
    for (const UserPtr& user : state_.loadedUsers)
        rows.addRow(*user);
    prompt_.message(QStringLiteral("open one enroll file success"));
    return true;
}
