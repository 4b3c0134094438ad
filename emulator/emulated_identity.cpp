/*
 * Builds an emulated terminal's identity from the state file's JSON, keeping the defaults for
 * missing or wrongly typed keys, and turns it into the identity and capacity part of the
 * information answer.
 */
#include "emulated_identity.h"

#include "frame.h"

#include <QFileInfo>

namespace {

QString text(const QJsonObject& state, const char* key, const QString& fallback) {
    const QJsonValue v = state.value(QLatin1String(key));
    // A key that is absent or not a string gives the fallback, so a numeric "serial" is ignored.
    return v.isString() ? v.toString() : fallback;
}

} // namespace

QString EmulatedIdentity::serialForPath(const QString& statePath) {
    // The absolute path is summed, so the same state file named relatively from different
    // directories keeps one serial. Example: a checksum of 0x1a2b gives "EM00001A2B".
    const QByteArray path = QFileInfo(statePath).absoluteFilePath().toUtf8();
    const std::uint32_t sum = frame::crc32(reinterpret_cast<const std::uint8_t*>(path.constData()),
                                           static_cast<std::size_t>(path.size()));
    return QStringLiteral("EM%1").arg(sum, 8, 16, QLatin1Char('0')).toUpper();
}

EmulatedIdentity EmulatedIdentity::fromState(const QJsonObject& state, const QString& statePath) {
    EmulatedIdentity id;
    id.serial = text(state, "serial", serialForPath(statePath));
    id.model = text(state, "model", id.model);
    id.firmware = text(state, "firmware", id.firmware);
    const QJsonObject capacities = state.value(QLatin1String("capacities")).toObject();
    const auto capacity = [&capacities](const char* key, qint64& value) {
        const QJsonValue v = capacities.value(QLatin1String(key));
        // Only a JSON number replaces the default; a fraction is cut toward zero by the cast.
        if (v.isDouble())
            value = static_cast<qint64>(v.toDouble());
    };
    capacity("users", id.userCapacity);
    capacity("fingerprints", id.fingerprintCapacity);
    capacity("cards", id.cardCapacity);
    capacity("passwords", id.passwordCapacity);
    capacity("records", id.recordCapacity);
    return id;
}

TerminalInfo EmulatedIdentity::info() const {
    TerminalInfo info;
    info.serial = serial;
    info.model = model;
    info.firmware = firmware;
    info.users.capacity = userCapacity;
    info.fingerprints.capacity = fingerprintCapacity;
    info.cards.capacity = cardCapacity;
    info.passwords.capacity = passwordCapacity;
    info.records.capacity = recordCapacity;
    return info;
}
