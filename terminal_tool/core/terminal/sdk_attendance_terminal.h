/*
 * SdkAttendanceTerminal keeps no state but a reference to one DeviceSession: each override
 * forwards to that session's connection and device, so the session must outlive the terminal. What
 * a stretch of work shares lives in the caller's DeviceWork, not here, so one terminal can serve
 * successive stretches. Read, write and clear of user items all pass through one private helper
 * that picks the user-data code and, for credentials, the action.
 */
#pragma once
// The SDK family's attendance terminal: every request over the session's TDeviceConnection,
// with the codes, properties and data the terminals of this family expect.

#include "attendance_terminal.h"

class SdkAttendanceTerminal : public AttendanceTerminal {
public:
    explicit SdkAttendanceTerminal(DeviceSession& session);

    bool markBusy(DeviceWork& work) override;
    bool markIdle(DeviceWork& work) override;
    bool terminalInfo(TerminalInfo& info) override;
    bool readClock(ByteVector& clockBytes) override;
    bool setClock() override;
    bool readRecordsByDates(DeviceWork& work, const QDate& first, const QDate& last,
                            ByteVector& answer) override;
    bool readRecordsAfter(DeviceWork& work, std::uint64_t position, ByteVector& answer) override;
    bool clearRecordsThrough(std::uint64_t position) override;
    void setProgressHandler(std::function<void(qint64, qint64)> handler) override;
    bool listUsers(const QString& enrollNumber, std::vector<UserPtr>& users,
                   DeviceWork* work) override;
    bool deleteUsers(const QString& enrollNumber, DeviceWork* work) override;
    void deleteUsersPipelined(
        DeviceWork& work,
        const std::function<NextItem(std::size_t inFlight, QString& enrollNumber)>& next,
        const std::function<void(std::size_t index, bool ok)>& answered) override;
    bool readUser(UserItem item, DeviceWork& work, IUserExt& user) override;
    bool writeUser(UserItem item, DeviceWork& work, IUserExt& user) override;
    bool clearUserItem(UserItem item, DeviceWork& work, IUserExt& user) override;
    void readUsersPipelined(
        DeviceWork& work,
        const std::function<NextItem(std::size_t inFlight, const IUserExt*& user)>& next,
        const std::function<void(std::size_t index, IUserExt* user)>& answered) override;
    void writeUsersPipelined(
        DeviceWork& work,
        const std::function<NextItem(std::size_t inFlight, const IUserExt*& user)>& next,
        const std::function<void(std::size_t index, bool ok)>& answered) override;
    bool readBellTable(DeviceWork& work, ByteVector& table) override;
    TableEdit editBellTable(DeviceWork& work,
                            const std::function<bool(ByteVector& table)>& change) override;

private:
    // Lets read, write and clear share one helper: clearing is a Set with the clear action.
    enum class Direction { Get, Set };
    // One user-data request; a credential's action travels in the work's property.
    bool userCall(Direction direction, UserItem item, int action, DeviceWork& work, IUserExt& user);

    // Not owned; the terminal must be destroyed before the session it was made for.
    DeviceSession& session_;
};
