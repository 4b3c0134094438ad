#include "info_codec.h"

#include "wire_primitives.h"

#include <optional>

namespace wire {

namespace {

// What no terminal holds: a count or capacity beyond it is not believed.
constexpr std::int64_t MaxContentCount = 1'000'000'000;
constexpr int MaxInfoText = 64;
const std::int64_t Unknown = -1;

bool serialCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '.' ||
           u == '_' || u == '/' || u == '-';
}

void writeText(Writer& w, const std::optional<QString>& text) {
    w.text(text.value_or(QString()));
}

// A text field as it may be believed: not empty, at most MaxInfoText bytes, no control
// character (and for a serial only the characters serials are made of).
std::optional<QString> readInfoText(Reader& r, bool serial) {
    const ByteVector bytes = r.bytes();
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(MaxInfoText))
        return std::nullopt;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<qsizetype>(bytes.size()));
    for (const QChar c : text) {
        const bool bad = serial ? !serialCharacter(c)
                                : c.category() == QChar::Other_Control ||
                                      c.category() == QChar::Other_Format ||
                                      c == QChar::ReplacementCharacter;
        if (bad)
            return std::nullopt;
    }
    return text;
}

std::optional<qint64> readCount(Reader& r, std::int64_t least) {
    const std::int64_t v = r.svarint();
    if (v < least || v > MaxContentCount)
        return std::nullopt;
    return v;
}

} // namespace

ByteVector encodeTerminalInfo(const TerminalInfo& info) {
    ByteVector out;
    Writer w(out);
    writeText(w, info.serial);
    writeText(w, info.model);
    writeText(w, info.firmware);
    w.bytes(info.clock ? clockBytes(*info.clock) : ByteVector());
    for (const TerminalInfo::Usage* u :
         {&info.users, &info.fingerprints, &info.cards, &info.passwords, &info.records}) {
        w.svarint(u->count.value_or(Unknown));
        w.svarint(u->capacity.value_or(Unknown));
    }
    w.svarint(info.lastPosition.value_or(Unknown));
    return out;
}

TerminalInfo decodeTerminalInfo(const ByteVector& payload) {
    if (payload.size() > MaxInfoAnswer)
        Reader::fail("information answer too long");
    Reader r(payload);
    TerminalInfo info;
    info.serial = readInfoText(r, true);
    info.model = readInfoText(r, false);
    info.firmware = readInfoText(r, false);
    QDateTime clock;
    if (clockFromBytes(r.bytes(), clock))
        info.clock = clock;
    for (TerminalInfo::Usage* u :
         {&info.users, &info.fingerprints, &info.cards, &info.passwords, &info.records}) {
        u->count = readCount(r, 0);
        u->capacity = readCount(r, 1);
        // A terminal cannot hold more than it can hold: the capacity is the wrong one.
        if (u->count && u->capacity && *u->count > *u->capacity)
            u->capacity.reset();
    }
    const std::int64_t last = r.svarint();
    if (last >= 0 && static_cast<std::uint64_t>(last) <= MaxPosition)
        info.lastPosition = last;
    r.expectEnd();
    return info;
}

} // namespace wire
