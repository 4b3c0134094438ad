#pragma once
// The terminals at a glance ("selvanor status", the page "Terminal Durumu"): for each row of the
// list, whether its terminal answers and, from its one information answer, who it is, how full
// it is and how far its clock is off; from Log.db, when it last delivered and how many records
// wait on it; and one word for all of it: tamam, uyarı or hata.
//
// What a check finds at a terminal (TerminalFacts) is kept in Log.db as it was found
// (status_book.h); what follows from it (records waiting, warnings, the word) is worked out again
// each time it is shown (assessStatus), so a collection made after the check shows at once.

#include "terminal_info.h"
#include "terminal_session.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

// What one check found at a row's terminal.
struct TerminalFacts {
    QString rowId;
    QString name;
    QString address; // IP address and port, or the serial port
    QDateTime checked;
    bool reachable = false; // it took the log-in and answered the information request
    QString cause;          // why it could not be reached, in Turkish
    bool informed = false;  // its information answer was read
    QString infoProblem;    // why it was not, when the terminal was reached
    TerminalInfo info;      // what it told; a field it did not (or could not rightly) tell is empty
    std::optional<qint64> clockAhead; // its clock minus this computer's, in seconds
};

// What Log.db tells of a row and its terminal.
struct TerminalBooks {
    QString identity;            // the terminal its records are kept under (its serial number)
    std::uint64_t delivered = 0; // every record up to this position was delivered or cleared
    QDateTime lastCollection;    // the row's last collection that did not fail (invalid: none)
    int lastLines = 0;           // the lines it appended
    int failedRuns = 0;          // the row's collections that failed since then
};

enum class StatusState { Ok, Warning, Error };

struct TerminalStatus {
    TerminalFacts facts;
    TerminalBooks books;
    std::optional<qint64> waiting; // records on the terminal that no collection delivered yet
    StatusState state = StatusState::Error;
    QStringList warnings; // why the state is not "tamam", in Turkish
};

// Where a terminal stops being "tamam".
namespace status_limits {
constexpr int FullPercent = 90;         // a content above this share of its capacity
constexpr qint64 ClockSeconds = 120;    // a clock off by more than this
constexpr qint64 CollectionAge = 86400; // no collection for longer than this (seconds)
} // namespace status_limits

// "tamam", "uyarı", "hata".
QString stateWord(StatusState state);

// hata: not reachable. uyarı: a content above FullPercent of its capacity, a clock off by more
// than ClockSeconds or not told, the information answer refused or unreadable, no collection
// yet or none for CollectionAge, the last collection failed. tamam otherwise.
TerminalStatus assessStatus(const TerminalFacts& facts, const TerminalBooks& books,
                            const QDateTime& now);

// "Merkez 192.168.0.10:5005: uyarı (kayıtlar %93 dolu); seri SV1, model SVR100, yazılım 2.4.1;
// kullanıcı 3/3000, ...; saat farkı +35 sn; son aktarım 14.12.2026 08:05:01 (12 satır); bekleyen
// 45 kayıt", "?" for what is not known. Escaped: the line goes to a console.
QString statusLine(const TerminalStatus& status);

// The serial number to show: the one the terminal told, or the one its records are kept under.
std::optional<QString> knownSerial(const TerminalStatus& status);
// "3/3000", "3/?" (capacity not known), "?" (nothing known).
QString usageText(const TerminalInfo::Usage& usage);
// "+35 sn", "?" when not known.
QString clockText(const std::optional<qint64>& clockAhead);

// The facts as Log.db keeps them and as "selvanor status --json" prints them (null for what
// is not known); statusJson adds what follows from Log.db.
QJsonObject factsJson(const TerminalFacts& facts);
TerminalFacts factsFromJson(const QJsonObject& json);
QJsonObject statusJson(const TerminalStatus& status);

// The kinds of content a terminal tells, in the order they are shown.
struct ContentKind {
    const char* key; // "users" (JSON, metrics)
    QString name;    // "kullanıcı" (a count)
    QString plural;  // "kullanıcılar" (a warning)
    TerminalInfo::Usage TerminalInfo::*usage;
};
const QList<ContentKind>& contentKinds();

// Asks each row's terminal for its information, up to `workers` at once, each on a link of its
// own that is closed afterwards; a terminal that does not answer costs one time-out, and many
// such terminals cost it together. Talks to terminals only: Log.db is the caller's.
class StatusCheck {
public:
    void setWorkers(int workers) { workers_ = workers; }
    // The window's open link: its row is asked over it (a terminal may take one link at a time),
    // and it stays open.
    void useOpenSession(DeviceSession* session) { openSession_ = session; }
    // Each row's facts in list order; checked is called in that order as each is known.
    QList<TerminalFacts>
    run(const QList<TerminalRecord>& rows,
        const std::function<void(int index, const TerminalFacts& facts)>& checked = {});

    // One row on session (opened here unless it is already open on that row).
    static TerminalFacts check(const TerminalRecord& row, DeviceSession& session);

private:
    int workers_ = 16;
    DeviceSession* openSession_ = nullptr;
};
