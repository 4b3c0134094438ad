#pragma once
// What a terminal tells about itself in one answer (docs/protocol.md, "Terminal information"):
// its serial number (the identity its delivered records are kept under), model and firmware,
// how full it is, and its clock. A field the terminal does not know, or sent in a form that
// cannot be right (a capacity of 0, a count beyond any terminal, a serial with control
// characters), is empty: unknown.

#include <QDateTime>
#include <QString>
#include <optional>

struct TerminalInfo {
    // One kind of content: how many the terminal holds and how many it can hold.
    struct Usage {
        std::optional<qint64> count;
        std::optional<qint64> capacity;
        bool operator==(const Usage& o) const { return count == o.count && capacity == o.capacity; }
    };

    std::optional<QString> serial; // letters, digits and . _ / - only, at most 64
    std::optional<QString> model;
    std::optional<QString> firmware;
    std::optional<QDateTime> clock; // wall-clock time
    Usage users;
    Usage fingerprints;
    Usage cards;
    Usage passwords;
    Usage records;
    // The position of the newest record the terminal ever made (0: none yet); positions only
    // grow and are kept across clears.
    std::optional<qint64> lastPosition;

    bool operator==(const TerminalInfo& o) const {
        return serial == o.serial && model == o.model && firmware == o.firmware &&
               clock == o.clock && users == o.users && fingerprints == o.fingerprints &&
               cards == o.cards && passwords == o.passwords && records == o.records &&
               lastPosition == o.lastPosition;
    }
};
