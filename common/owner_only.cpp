/*
 * Narrows file permissions to owner read and write, intersected with an existing file's own so
 * they never widen. Both overloads report whether setting them succeeded, and a missing path
 * counts as success.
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

bool restrictToOwner(QFileDevice& file, const QString& path) {
    return file.setPermissions(ownerOnlyPermissions(path));
}

bool restrictToOwner(const QString& path) {
    if (!QFileInfo::exists(path))
        return true;
    return QFile::setPermissions(path, ownerOnlyPermissions(path));
}
