/*
 * Computes owner read and write permissions and applies them to an open file or an existing path;
 * an existing file's own permissions are intersected, so 0444 becomes 0400 and nothing is ever
 * widened.
 */
#include "owner_only.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

QFileDevice::Permissions ownerOnlyPermissions(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.permissions() & kOwnerOnly : kOwnerOnly;
}

void restrictToOwner(QFileDevice& file, const QString& path) {
    file.setPermissions(ownerOnlyPermissions(path));
}

void restrictToOwner(const QString& path) {
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, ownerOnlyPermissions(path));
}
