// Enroll files: whole enrollment sets and single users in a versioned, checked format of our
// own (docs/protocol.md, "Enroll files").
#include "frame.h"
#include "owner_only.h"
#include "sdk.h"
#include "wire_codec.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Layout: four magic bytes, a version byte, a kind byte and a 32-bit body length (FileHeaderSize =
// 10), then the body, then a CRC-32 of everything before it.
constexpr std::uint8_t FileMagic[4] = {'S', 'V', 'E', 'F'};
constexpr std::uint8_t FileVersion = 1;
// The kind is kept in the header, so a single-user file is never loaded as a whole set, nor the
// other way round.
enum FileKind : std::uint8_t { AllEnrolls = 1, OneEnroll = 2 };
constexpr std::size_t FileHeaderSize = 10;
// Far above any terminal's enrollment; a larger file is not one of ours.
constexpr qint64 MaxFileSize = 512LL << 20;

bool writeFile(const QString& path, FileKind kind, const ByteVector& body) {
    ByteVector out(FileMagic, FileMagic + 4);
    wire::Writer w(out);
    w.u8(FileVersion);
    w.u8(kind);
    w.u32(static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // The checksum covers magic, header and body, and is appended after the body as the trailer.
    w.u32(frame::crc32(out.data(), out.size()));
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed save
    // leaves any earlier file at path as it was.
    QSaveFile file(path);
    // Every user's fingerprints and passwords: readable by the owner only.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    restrictToOwner(file, path);
    const auto size = static_cast<qint64>(out.size());
    // A short write and a failed commit both give false; without a commit the file at path is not
    // replaced.
    return file.write(reinterpret_cast<const char*>(out.data()), size) == size && file.commit();
}

// The body of a file of the given kind, or false when it is missing, foreign or damaged.
bool readFile(const QString& path, FileKind kind, ByteVector& body) {
    QFile file(path);
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileSize)
        return false;
    const QByteArray all = file.readAll();
    const auto* data = reinterpret_cast<const std::uint8_t*>(all.constData());
    const auto size = static_cast<std::size_t>(all.size());
    // FileHeaderSize + 4 = 14 bytes is the smallest file: header and trailer with an empty body.
    if (size < FileHeaderSize + 4 || !std::equal(FileMagic, FileMagic + 4, data))
        return false;
    wire::Reader header(data + 4, FileHeaderSize - 4);
    if (header.u8() != FileVersion || header.u8() != kind)
        return false;
    const std::uint32_t length = header.u32();
    // The length must match exactly: a 100-byte file must announce an 86-byte body, so extra or
    // missing bytes are rejected.
    if (length != size - FileHeaderSize - 4)
        return false;
    wire::Reader trailer(data + size - 4, 4);
    if (trailer.u32() != frame::crc32(data, size - 4))
        return false;
    body.assign(data + FileHeaderSize, data + FileHeaderSize + length);
    return true;
}

} // namespace

EnrollFilePtr CoEnrollFile() {
    return std::make_shared<TEnrollFile>();
}

bool TEnrollFile::SaveAllEnrolls(const QString& path, const std::vector<UserPtr>& users) const {
    ByteVector body;
    wire::Writer w(body);
    // The user count is written first as a varint. A null entry ends the save with false before
    // any file is written.
    w.varint(users.size());
    for (const UserPtr& u : users) {
        if (!u)
            return false;
        wire::writeUser(w, *u);
    }
    return writeFile(path, AllEnrolls, body);
}

bool TEnrollFile::LoadAllEnrolls(const QString& path, std::vector<UserPtr>& users) const {
    ByteVector body;
    if (!readFile(path, AllEnrolls, body))
        return false;
    try {
        // Decodes into a local first, so users is left as it was when decoding throws.
        std::vector<UserPtr> loaded = wire::decodeUsers(body);
        users = std::move(loaded);
        return true;
    } catch (const DeviceError&) {
        return false;
    }
}

bool TEnrollFile::SaveOneEnroll(const QString& path, const IUserExt& user) const {
    return writeFile(path, OneEnroll, wire::encodeUser(user));
}

bool TEnrollFile::LoadOneEnroll(const QString& path, IUserExt& user) const {
    ByteVector body;
    if (!readFile(path, OneEnroll, body))
        return false;
    try {
        // Decoded into a local, so user is unchanged when the body does not decode.
        IUserExt loaded = wire::decodeUser(body);
        user = std::move(loaded);
        return true;
    } catch (const DeviceError&) {
        return false;
    }
}
