/*
 * Maps each AttendanceTerminal request onto the session's TDeviceConnection: device data (clock,
 * records, users, bell table) goes through GetDeviceData/SetDeviceData with a code, an extra
 * property and extra data, and user items go through GetUserData/SetUserData with a user-data
 * code. A stretch's DeviceWork::carried serves as the extra property of its requests, and
 * markBusy/markIdle send whatever it last held with the status. Reads of records, dates and the
 * bell table pass one data vector both ways: it goes out holding the request's arguments and, on
 * success, holds the terminal's answer. Clock, terminal info and clearRecordsThrough take no
 * DeviceWork and leave carried alone.
 */
#include "sdk_attendance_terminal.h"

#include "device_session.h"
#include "protocol_codes.h"
#include "wire_codec.h"

namespace {

// The selector serves twice in editBellTable: as the data of the read and then as the carried
// property of the write and the status requests after it.
ByteVector bellTableSelector() {
    return TDeviceTools::ValueToBytes(QString::number(BellTableSelector), value_type::Int32);
}

// The four plain items have codes of their own; the three credentials share Enroll, and userCall
// tells them apart by the action it puts into carried. For example, Password and Card both give
// Enroll here.
int userCode(UserItem item) {
    switch (item) {
    case UserItem::Name:
        return user_data::Name;
    case UserItem::ExtraInfo:
        return user_data::ExtraInfo;
    case UserItem::Privilege:
        return user_data::Privilege;
    case UserItem::Whole:
        return user_data::WholeUser;
    case UserItem::Fingerprint:
    case UserItem::Password:
    case UserItem::Card:
        break;
    }
    return user_data::Enroll;
}

// The actions of a credential: read, write, clear.
struct Actions {
    int get;
    int set;
    int clear;
};

// The default branch covers Fingerprint and also the non-credential items; for those the result is
// computed but unused, because userCall reads the action only when the code is Enroll
// (readUser(Name) builds the fingerprint actions and ignores them).
Actions credentialActions(UserItem item) {
    switch (item) {
    case UserItem::Password:
        return {user_data::GetPassword, user_data::SetPassword, user_data::ClearPassword};
    case UserItem::Card:
        return {user_data::GetCard, user_data::SetCard, user_data::ClearCard};
    default:
        return {user_data::GetFingerprint, user_data::SetFingerprint, user_data::ClearFingerprint};
    }
}

} // namespace

// A new stretch starts with a two-byte property, which markBusy sends if it comes before any other
// request of the stretch.
DeviceWork::DeviceWork() : carried(NewByteVector(2)) {}

// Four bytes instead of the default two, so the first status request of a whole-user read already
// goes with them.
DeviceWork DeviceWork::wholeUserRead() {
    DeviceWork work;
    work.carried = NewByteVector(4);
    return work;
}

// The SDK family is the only one built here; each call makes a new terminal holding a reference to
// session, so the session must outlive the returned object.
std::unique_ptr<AttendanceTerminal> attendanceTerminal(DeviceSession& session) {
    return std::make_unique<SdkAttendanceTerminal>(session);
}

SdkAttendanceTerminal::SdkAttendanceTerminal(DeviceSession& session) : session_(session) {}

// carried is sent unchanged, so the status repeats whatever property the stretch's last request
// left in it.
bool SdkAttendanceTerminal::markBusy(DeviceWork& work) {
    return session_.setCommStatus(device_data::CommStatusBusy, work.carried);
}

bool SdkAttendanceTerminal::markIdle(DeviceWork& work) {
    return session_.setCommStatus(device_data::CommStatusIdle, work.carried);
}

bool SdkAttendanceTerminal::terminalInfo(TerminalInfo& info) {
    return session_.connection().GetTerminalInfo(session_.device(), info);
}

// On refusal clockBytes is left as it was; on success the swap hands it the answer, and its old
// contents end in extraData and are dropped.
bool SdkAttendanceTerminal::readClock(ByteVector& clockBytes) {
    ByteVector extraProperty = NewByteVector(2);
    ByteVector extraData = NewByteVector(2);
    if (!session_.connection().GetDeviceData(device_data::Clock, extraProperty, session_.device(),
                                             extraData))
        return false;
    clockBytes.swap(extraData);
    return true;
}

bool SdkAttendanceTerminal::setClock() {
    // The client sends the computer's clock in place of these bytes.
    ByteVector extraProperty = NewByteVector(2);
    const ByteVector extraData = NewByteVector(2);
    return session_.connection().SetDeviceData(device_data::Clock, extraProperty, session_.device(),
                                               extraData);
}

bool SdkAttendanceTerminal::readRecordsByDates(DeviceWork& work, const QDate& first,
                                               const QDate& last, ByteVector& answer) {
    // Writing the property into the stretch makes the markIdle after this read repeat it.
    work.carried = {device_data::ByDates, 0};
    // Each day goes as three bytes with the year counted from 2000, so year 2031 becomes the byte
    // 31; only years 2000 to 2255 fit a byte.
    answer = {static_cast<std::uint8_t>(first.year() - 2000),
              static_cast<std::uint8_t>(first.month()),
              static_cast<std::uint8_t>(first.day()),
              static_cast<std::uint8_t>(last.year() - 2000),
              static_cast<std::uint8_t>(last.month()),
              static_cast<std::uint8_t>(last.day())};
    if (session_.connection().GetDeviceData(device_data::Records, work.carried, session_.device(),
                                            answer))
        return true;
    // Clearing on refusal keeps the caller from taking the request's own date bytes for records.
    answer.clear();
    return false;
}

bool SdkAttendanceTerminal::readRecordsAfter(DeviceWork& work, std::uint64_t position,
                                             ByteVector& answer) {
    // Same shape as the read by dates, with the position as the data instead of six date bytes.
    work.carried = {device_data::ByPosition, 0};
    answer = wire::positionBytes(position);
    if (session_.connection().GetDeviceData(device_data::Records, work.carried, session_.device(),
                                            answer))
        return true;
    answer.clear();
    return false;
}

bool SdkAttendanceTerminal::clearRecordsThrough(std::uint64_t position) {
    // The clear is a Set on the same records code and ByPosition property as readRecordsAfter,
    // with the position as data; it takes no stretch, so no carried bytes change.
    ByteVector extraProperty{device_data::ByPosition, 0};
    return session_.connection().SetDeviceData(device_data::Records, extraProperty,
                                               session_.device(), wire::positionBytes(position));
}

void SdkAttendanceTerminal::setProgressHandler(std::function<void(qint64, qint64)> handler) {
    session_.connection().setProgressHandler(std::move(handler));
}

bool SdkAttendanceTerminal::listUsers(const QString& enrollNumber, std::vector<UserPtr>& users,
                                      DeviceWork* work) {
    // A list within a stretch of work leaves its number for the status requests that follow.
    ByteVector alone;
    // Without a stretch the property lives in a local vector and is dropped after the call.
    ByteVector& extraProperty = work ? work->carried : alone;
    extraProperty = TDeviceTools::EnrollNumberToBytes(enrollNumber);
    // A six-byte buffer goes out as data; on success its answer is decoded into users, which is
    // replaced as a whole, and on refusal users is left untouched.
    ByteVector extraData = NewByteVector(6);
    if (!session_.connection().GetDeviceData(device_data::Users, extraProperty, session_.device(),
                                             extraData))
        return false;
    users = TDeviceTools::BytesToUsers(extraData);
    return true;
}

bool SdkAttendanceTerminal::deleteUsers(const QString& enrollNumber, DeviceWork* work) {
    ByteVector alone;
    // Unlike listUsers, the property is sent as it stands and not overwritten: the stretch's
    // carried bytes, or an empty vector when work is null.
    ByteVector& extraProperty = work ? work->carried : alone;
    return session_.connection().SetDeviceData(device_data::Users, extraProperty, session_.device(),
                                               TDeviceTools::EnrollNumberToBytes(enrollNumber));
}

void SdkAttendanceTerminal::deleteUsersPipelined(
    DeviceWork& work, const std::function<NextItem(std::size_t, QString&)>& next,
    const std::function<void(std::size_t, bool)>& answered) {
    session_.connection().SetDeviceDataPipelined(
        device_data::Users, work.carried,
        [&](std::size_t inFlight, ByteVector& whom) {
            QString enrollNumber;
            const NextItem step = next(inFlight, enrollNumber);
            if (step == NextItem::Send)
                whom = TDeviceTools::EnrollNumberToBytes(enrollNumber);
            return step;
        },
        answered);
}

bool SdkAttendanceTerminal::userCall(Direction direction, UserItem item, int action,
                                     DeviceWork& work, IUserExt& user) {
    // Only a credential writes its action into carried, as Int32 bytes, so the status requests
    // after it repeat that action; name, extra info, privilege and whole-user requests send
    // carried as the stretch left it.
    const int code = userCode(item);
    if (code == user_data::Enroll)
        work.carried = TDeviceTools::ValueToBytes(QString::number(action), value_type::Int32);
    // User-data requests neither send nor change it.
    ByteVector extraData;
    TDeviceConnection& connection = session_.connection();
    return direction == Direction::Get
               ? connection.GetUserData(code, work.carried, user, extraData)
               : connection.SetUserData(code, work.carried, user, extraData);
}

bool SdkAttendanceTerminal::readUser(UserItem item, DeviceWork& work, IUserExt& user) {
    // Read, write and clear differ only in direction and in which action credentialActions gives.
    return userCall(Direction::Get, item, credentialActions(item).get, work, user);
}

bool SdkAttendanceTerminal::writeUser(UserItem item, DeviceWork& work, IUserExt& user) {
    return userCall(Direction::Set, item, credentialActions(item).set, work, user);
}

bool SdkAttendanceTerminal::clearUserItem(UserItem item, DeviceWork& work, IUserExt& user) {
    // Clearing is a Set carrying the clear action, so clearUserItem(Card) sends Enroll with
    // ClearCard in carried; for a non-credential item the action is ignored and the call would
    // write that item.
    return userCall(Direction::Set, item, credentialActions(item).clear, work, user);
}

void SdkAttendanceTerminal::readUsersPipelined(
    DeviceWork& work, const std::function<NextItem(std::size_t, const IUserExt*&)>& next,
    const std::function<void(std::size_t, IUserExt*)>& answered) {
    // Pipelined reads always use the whole-user code and send carried unchanged for every user.
    session_.connection().GetUserDataPipelined(user_data::WholeUser, work.carried, next, answered);
}

void SdkAttendanceTerminal::writeUsersPipelined(
    DeviceWork& work, const std::function<NextItem(std::size_t, const IUserExt*&)>& next,
    const std::function<void(std::size_t, bool)>& answered) {
    session_.connection().SetUserDataPipelined(user_data::WholeUser, work.carried, next, answered);
}

bool SdkAttendanceTerminal::readBellTable(DeviceWork& work, ByteVector& table) {
    // The selector goes out as data and is replaced by the table on success; carried is sent as
    // the stretch left it.
    ByteVector extraData = bellTableSelector();
    if (!session_.connection().GetDeviceData(device_data::BellTable, work.carried,
                                             session_.device(), extraData))
        return false;
    table.swap(extraData);
    return true;
}

TableEdit SdkAttendanceTerminal::editBellTable(DeviceWork& work,
                                               const std::function<bool(ByteVector&)>& change) {
    ByteVector table;
    // A refused read returns before carried is touched.
    if (!readBellTable(work, table))
        return TableEdit::ReadRefused;
    // The write, and the status requests after it, go with the table's selector.
    work.carried = bellTableSelector();
    // carried already holds the selector here, so even when change declines, the stretch's next
    // status request goes with the selector.
    if (!change(table))
        return TableEdit::NotChanged;
    // Writes the table as change left it; change edits in place.
    return session_.connection().SetDeviceData(device_data::BellTable, work.carried,
                                               session_.device(), table)
               ? TableEdit::Written
               : TableEdit::WriteRefused;
}
