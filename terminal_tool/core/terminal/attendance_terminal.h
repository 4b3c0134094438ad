#pragma once
// What SelvanoR asks of a linked terminal, in its own terms: the busy/idle status, the
// terminal's identity and clock, its records, its users and its bell table. The SDK family is
// the one implementation today (sdk_attendance_terminal.*); a second family implements this
// class and attendanceTerminal() picks it.

#include "pipelined.h"
#include "sdk_objects.h"
#include "terminal_info.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class DeviceSession;

// One stretch of device work between the busy and the idle status. The family keeps in it what
// its status requests repeat of the stretch's other requests (the SDK family: the property its
// last request went with); rooms make one per stretch and hand it to each request of it.
struct DeviceWork {
    DeviceWork();
    // The stretch around a whole user's read, which the SDK family opens with a wider property.
    static DeviceWork wholeUserRead();

    ByteVector carried; // the family's own
};

// What a user-data request reads, writes or clears of one user.
enum class UserItem { Name, ExtraInfo, Privilege, Whole, Fingerprint, Password, Card };

// The outcome of a bell table edit: the table read, changed and written back.
enum class TableEdit { ReadRefused, NotChanged, Written, WriteRefused };

// Every request below: false is the terminal's refusal; a broken link, time-out or malformed
// answer throws DeviceError.
class AttendanceTerminal {
public:
    virtual ~AttendanceTerminal() = default;

    virtual bool markBusy(DeviceWork& work) = 0;
    virtual bool markIdle(DeviceWork& work) = 0;

    virtual bool terminalInfo(TerminalInfo& info) = 0;
    // The six clock bytes (years since 2000, month, day, hour, minute, second).
    virtual bool readClock(ByteVector& clockBytes) = 0;
    // Sets the terminal's clock to the computer's.
    virtual bool setClock() = 0;

    // The records of the days first to last, as the terminal sends them.
    virtual bool readRecordsByDates(DeviceWork& work, const QDate& first, const QDate& last,
                                    ByteVector& answer) = 0;
    // The records after position, each with its position.
    virtual bool readRecordsAfter(DeviceWork& work, std::uint64_t position, ByteVector& answer) = 0;
    // Clears every record up to and including position.
    virtual bool clearRecordsThrough(std::uint64_t position) = 0;
    // Called while a long answer (records, users) arrives: bytes received so far, total.
    virtual void setProgressHandler(std::function<void(qint64, qint64)> handler) = 0;

    // The users numbered enrollNumber ("0": every user). work, when given, is the stretch the
    // list belongs to.
    virtual bool listUsers(const QString& enrollNumber, std::vector<UserPtr>& users,
                           DeviceWork* work) = 0;
    // Deletes the users numbered enrollNumber ("0": every user).
    virtual bool deleteUsers(const QString& enrollNumber, DeviceWork* work) = 0;
    // Many deletions pipelined: next() names the next user to delete.
    virtual void deleteUsersPipelined(
        DeviceWork& work,
        const std::function<NextItem(std::size_t inFlight, QString& enrollNumber)>& next,
        const std::function<void(std::size_t index, bool ok)>& answered) = 0;

    // One item of the user numbered user.EnrollNumber (a credential: of its first enroll).
    virtual bool readUser(UserItem item, DeviceWork& work, IUserExt& user) = 0;
    virtual bool writeUser(UserItem item, DeviceWork& work, IUserExt& user) = 0;
    // Fingerprint, password or card only.
    virtual bool clearUserItem(UserItem item, DeviceWork& work, IUserExt& user) = 0;
    // Whole users pipelined, as readUser/writeUser(UserItem::Whole) would send each.
    virtual void readUsersPipelined(
        DeviceWork& work,
        const std::function<NextItem(std::size_t inFlight, const IUserExt*& user)>& next,
        const std::function<void(std::size_t index, IUserExt* user)>& answered) = 0;
    virtual void writeUsersPipelined(
        DeviceWork& work,
        const std::function<NextItem(std::size_t inFlight, const IUserExt*& user)>& next,
        const std::function<void(std::size_t index, bool ok)>& answered) = 0;

    virtual bool readBellTable(DeviceWork& work, ByteVector& table) = 0;
    // Reads the table, lets change() fill it in (false: nothing is written) and writes it back.
    virtual TableEdit editBellTable(DeviceWork& work,
                                    const std::function<bool(ByteVector& table)>& change) = 0;
};

// The terminal session's link speaks for.
std::unique_ptr<AttendanceTerminal> attendanceTerminal(DeviceSession& session);
