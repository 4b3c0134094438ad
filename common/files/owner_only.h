#pragma once
// Files that hold passwords or fingerprints (Settings.ini, Data.db, enrollment files) are
// readable and writable by their owner only, whatever the umask. Where the file system has no
// Unix permissions (a FAT or NTFS stick holding a portable copy) they cannot be set: the file
// is still written, as the user has nowhere better to keep it.

#include <QFileDevice>
#include <QString>

// Owner read and write; for an existing file at path its own permissions when those are
// narrower (a file its owner made read-only stays so), never wider.
QFileDevice::Permissions ownerOnlyPermissions(const QString& path);

// Gives the open file that is to take path's place (a QSaveFile before commit) those
// permissions; call it before anything secret is written into the file.
void restrictToOwner(QFileDevice& file, const QString& path);

// Narrows an existing file at path to those permissions (a store made before they were
// owner-only); a missing file is left missing.
void restrictToOwner(const QString& path);
