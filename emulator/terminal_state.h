#pragma once
// What one emulated terminal holds (users, records, bells, clock, status) and its state file.
// Every change goes at once into the journal beside the state file (state_journal.h), one short
// line; the journal is folded into the state file at start, when a link ends and on exit, so
// the state file alone is complete whenever the emulator is not running, and the file with its
// journal applied is complete after every answer.

#include "byte_vector.h"
#include "emulated_identity.h"
#include "wire_codec.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <map>
#include <vector>

struct EmulatedUser {
    QString enrollNumber;
    QString name;
    QString extraInfo;
    int privilege = 1;
    bool enabled = true;
    int attendanceType = 0;
    int departmentId = 0;
    int groupId = 0;
    int passZone = 0;
    int lockControl = 0;
    bool validPeriodOn = false;
    QDateTime validFrom;
    QDateTime validTo;
    QString password;
    QString card;
    std::map<int, ByteVector> fingerprints; // slot 0..9 -> 498-byte template

    // Bits 0-9 enrolled fingers, 10 password, 11 card.
    int enrollKinds() const;
};

bool operator==(const EmulatedUser& a, const EmulatedUser& b);

// What of a user a change touched: a card or password write journals that field alone, not the
// user with all its fingerprints.
enum class UserField { Whole, Name, ExtraInfo, Privilege, Password, Card };

class TerminalState {
public:
    TerminalState() = default;
    ~TerminalState();
    TerminalState(const TerminalState&) = delete;
    TerminalState& operator=(const TerminalState&) = delete;

    // Reads the state file and a journal left beside it, and folds them; false with
    // errorText() when it cannot be read.
    bool load(const QString& path);
    // Appends the changes made since the last call to the journal: the settings that differ,
    // the users marked changed or removed, a cleared log. Costs what changed, not what the
    // terminal holds.
    bool save();
    // Writes the whole state file (when anything changed since it was last written) and
    // empties the journal.
    bool fold();
    QString errorText() const { return error_; }

    // Removes every record; positions go on from where they were.
    void clearRecords();
    // Removes the first count records in the order of the whole-log read, by time (all of
    // them when there are no more).
    void removeFirstRecords(std::size_t count);
    // Removes every record whose position is at most position.
    void removeThroughPosition(std::uint64_t position);
    // The records in time order (equal times in the order of their positions), for the reads
    // by dates and of the whole log.
    const std::vector<wire::WireRecord>& recordsByTime();
    // Whether records, in the order of their positions, are also in time order.
    bool recordsInTimeOrder();
    // A new user of that number at the end of the list.
    EmulatedUser& addUser(const QString& enrollNumber);
    // false when no user has that number.
    bool removeUser(const QString& enrollNumber);
    void removeAllUsers();
    // A user changed in place through findUser(): its new values (the one field, or the whole
    // user) go into the next save().
    void userChanged(const QString& enrollNumber, UserField field = UserField::Whole);

    // N realistic records (working hours, a few hundred people), sorted by time, taking the
    // next positions.
    void generateRecords(int count);
    // What the terminal tells about itself: identity, capacities, counts, clock, position.
    TerminalInfo info() const;

    std::uint32_t deviceNumber = 1;
    QString password = QStringLiteral("0");
    bool clockFromHost = true;
    QDateTime clock;
    int commStatus = 0;
    ByteVector bells;
    std::vector<EmulatedUser> users;
    // In the order of their positions; every position is below nextPosition.
    std::vector<wire::WireRecord> records;
    // The position the next record gets: it only grows, and stays across clears.
    std::uint64_t nextPosition = 1;
    QJsonObject faults;
    EmulatedIdentity identity;

    EmulatedUser* findUser(const QString& enrollNumber);
    QDateTime now() const { return clockFromHost ? QDateTime::currentDateTime() : clock; }

private:
    struct Settings {
        std::uint32_t deviceNumber;
        QString password;
        bool clockFromHost;
        QDateTime clock;
        int commStatus;
        ByteVector bells;
        std::uint64_t nextPosition;
        bool operator==(const Settings& o) const;
    };
    // A change to the lists since the last save(), in the order made.
    struct Change {
        enum class Kind { User, RemoveUser, RemoveAllUsers, ClearRecords, Records } kind;
        QString enrollNumber;
        UserField field = UserField::Whole;
    };

    Settings settings() const;
    bool writeStateFile();
    bool appendJournal(const QByteArray& lines);
    void reindexUsers();
    // The records changed: the kept text and the time order are made again when needed.
    void recordsChanged();

    QString path_;
    QString error_;
    QHash<QString, std::size_t> userIndex_; // enroll number -> position in users
    std::vector<Change> changes_;
    Settings journaled_{};      // the settings as the journal and state file last gave them
    Settings written_{};        // the settings as the state file last gave them
    bool listsChanged_ = false; // users or records changed since the state file was written
    int journalFd_ = -1;
    bool journalEmpty_ = true;
    QJsonObject extra_;      // keys this emulator does not use, kept as they were
    QByteArray recordsText_; // the records as JSON text, made once while they do not change
    // The records by time, made when asked while the records differ from their time order.
    std::vector<wire::WireRecord> byTime_;
    int timeOrder_ = -1; // -1 not known yet, 0 positions differ from time order, 1 same
    // The users as last saved and the JSON text of each, reused while a user is unchanged.
    std::vector<EmulatedUser> savedUsers_;
    std::vector<QByteArray> savedUserTexts_;

    QByteArray saveText_; // the file's text, its buffer kept for the next save

    // Appends the users as a JSON array, reserving room for the records after them.
    void appendUsersText(QByteArray& text);
};
