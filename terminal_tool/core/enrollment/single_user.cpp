/*
 * Carries out the single-user page's requests by building a fresh user object, filling the fields
 * a request carries and handing it to an AttendanceTerminal to read, write or clear. userCall is
 * the common path. enrollWrite and enrollRead wrap it for credentials, attributeRead and
 * attributeWrite wrap it for user attributes, and report turns each result into a prompt message.
 * Fingerprint and detail operations run inside runWithDeviceWork, while password, card and
 * attribute operations call the terminal directly. The fingerprint buffer and the detail user live
 * in EnrollState, so a detail read feeds a later fingerprint write or detail write.
 */
#include "single_user.h"

#include "prompt.h"

#include <algorithm>
#include <stdexcept>

namespace {

// A user whose answer came without enrolls still offers one to read from and write into.
IEnrollExt& firstEnroll(IUserExt& user) {
    // The added default entry stays in the user, so front() is valid here and later calls find the
    // same entry.
    if (user.Enrolls.empty())
        user.Enrolls.emplace_back();
    return user.Enrolls.front();
}

// Bytes 0 to 497 of a template; a shorter answer leaves zeros rather than old bytes.
ByteVector templateOf(const ByteVector& data) {
    ByteVector buffer = NewByteVector(FingerprintTemplateSize);
    // The copy length is the smaller of the answer size and the template size, so a longer answer
    // is cut off. For example, a 300-byte answer fills the first 300 bytes.
    CopyBytes(data, 0, buffer, 0, std::min(FingerprintTemplateSize, static_cast<int>(data.size())));
    return buffer;
}

// Strict whole-number conversion of a detail field: anything else ends the operation.
int wholeNumber(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    // Empty text, a decimal, or a value that does not fit an int fails here, and the message
    // quotes the text as given.
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return value;
}

QDateTime startOfDay(const QDate& date) {
    // Midnight of the chosen date; the detail read keeps only the date part.
    return QDateTime(date, QTime(0, 0));
}

// A credential is read, written and cleared in the user's first enroll.
bool isCredential(UserItem item) {
    // For any other item userCall leaves the enroll's number as it was.
    return item == UserItem::Fingerprint || item == UserItem::Password || item == UserItem::Card;
}

} // namespace

SingleUserOperations::SingleUserOperations(DeviceSession& session, EnrollState& state,
                                           Prompt& prompt)
    : session_(session), state_(state), prompt_(prompt) {}

ByteVector SingleUserOperations::fingerprintWriteVector(const ByteVector& buffer, int finger) {
    ByteVector vector = NewByteVector((finger + 1) * FingerprintTemplateSize);
    // Templates lie back to back by finger number. For example, finger 2 gives a vector three
    // templates long, with the buffer copied at offset 2 × template size and slots 0 and 1 left
    // zero.
    CopyBytes(buffer, 0, vector, finger * FingerprintTemplateSize, FingerprintTemplateSize);
    return vector;
}

bool SingleUserOperations::userCall(Operation operation, UserItem item, const QString& userId,
                                    const std::function<void(IUserExt&, IEnrollExt&)>& setUp,
                                    IUserExt& user, DeviceWork& work) {
    // The number is trimmed once here, so the user and its enroll carry the same text.
    user.EnrollNumber = trimmedText(userId);
    IEnrollExt& enroll = firstEnroll(user);
    // The number is copied before setUp runs, so setUp can still change it.
    if (isCredential(item))
        enroll.EnrollNumber = user.EnrollNumber;
    if (setUp)
        setUp(user, enroll);
    // A new terminal object is built from the session for each call and released when userCall
    // returns.
    const std::unique_ptr<AttendanceTerminal> terminal = attendanceTerminal(session_);
    switch (operation) {
    case Operation::Read:
        return terminal->readUser(item, work, user);
    case Operation::Write:
        return terminal->writeUser(item, work, user);
    case Operation::Clear:
        break;
    }
    // Only Clear reaches this line; Read and Write return inside the switch.
    return terminal->clearUserItem(item, work, user);
}

bool SingleUserOperations::report(bool ok, const QString& success, const QString& failure) {
    // A message is shown for every outcome, success included.
    prompt_.message(ok ? success : failure);
    return ok;
}

bool SingleUserOperations::enrollWrite(Operation operation, UserItem item, bool wrapped,
                                       const QString& userId,
                                       const std::function<void(IEnrollExt&)>& setUp,
                                       const QString& success, const QString& failure) {
    DeviceWork work;
    // The same body serves the wrapped and the direct path, and it makes a fresh user each time,
    // so nothing from an earlier request carries over.
    const auto body = [&] {
        const UserPtr user = CoUserExt();
        const bool ok = userCall(
            operation, item, userId,
            [&](IUserExt&, IEnrollExt& enroll) {
                if (setUp)
                    setUp(enroll);
            },
            *user, work);
        return report(ok, success, failure);
    };
    // Fingerprint writes and clears pass true here; password and card writes and clears run
    // without the busy and idle status.
    return wrapped ? runWithDeviceWork(session_, work, prompt_, body) : body();
}

std::optional<IEnrollExt> SingleUserOperations::enrollRead(UserItem item, const QString& userId,
                                                           const QString& failure) {
    // The read is not wrapped, so no busy status goes before it.
    DeviceWork work;
    const UserPtr user = CoUserExt();
    const bool ok = userCall(Operation::Read, item, userId, {}, *user, work);
    if (!ok) {
        prompt_.message(failure);
        return std::nullopt;
    }
    // A copy of the first enroll is returned, so the caller does not depend on the local user.
    return firstEnroll(*user);
}

bool SingleUserOperations::readFingerprint(const QString& userId, int finger) {
    DeviceWork work;
    return runWithDeviceWork(session_, work, prompt_, [&] {
        const UserPtr user = CoUserExt();
        const bool ok = userCall(
            Operation::Read, UserItem::Fingerprint, userId,
            [&](IUserExt&, IEnrollExt& enroll) {
                // The read names the finger through EnrollKinds and supplies a zeroed buffer of
                // template size for the answer.
                enroll.EnrollKinds = finger;
                enroll.FingerprintData = NewByteVector(FingerprintTemplateSize);
            },
            *user, work);
        if (!ok) {
            prompt_.message(QStringLiteral("get fp: Fail"));
            return false;
        }
        // The buffer changes only on success; a failed read keeps the previous template.
        state_.fingerprint = templateOf(firstEnroll(*user).FingerprintData);
        return true;
    });
}

bool SingleUserOperations::writeFingerprint(const QString& userId, int finger) {
    // The vector is built from whatever the buffer holds now, such as the last fingerprint read or
    // detail read.
    const ByteVector data = fingerprintWriteVector(state_.fingerprint, finger);
    return enrollWrite(
        Operation::Write, UserItem::Fingerprint, true, userId,
        [&](IEnrollExt& enroll) {
            enroll.EnrollKinds = finger;
            enroll.FingerprintData = data;
        },
        QStringLiteral("set fp: Sucess"), QStringLiteral("set fp: Fail"));
}

bool SingleUserOperations::clearFingerprint(const QString& userId, int finger) {
    return enrollWrite(
        Operation::Clear, UserItem::Fingerprint, true, userId,
        [&](IEnrollExt& enroll) {
            enroll.EnrollKinds = finger;
            // A clear still names the finger through EnrollKinds; the zeroed buffer carries no
            // template.
            enroll.FingerprintData = NewByteVector(FingerprintTemplateSize);
        },
        QStringLiteral("clear fp: Sucess"), QStringLiteral("clear fp: Fail"));
}

std::optional<QString> SingleUserOperations::readPassword(const QString& userId) {
    const auto enroll =
        enrollRead(UserItem::Password, userId, QStringLiteral("get Password: Fail"));
    // On failure the failure text has already been shown and the optional is empty. A successful
    // read shows no message.
    return enroll ? std::optional<QString>(enroll->Password) : std::nullopt;
}

bool SingleUserOperations::writePassword(const QString& userId, const QString& password) {
    return enrollWrite(
        Operation::Write, UserItem::Password, false, userId,
        [&](IEnrollExt& enroll) { enroll.Password = trimmedText(password); },
        QStringLiteral("set password: Success"), QStringLiteral("set password: Fail"));
}

bool SingleUserOperations::clearPassword(const QString& userId) {
    // No setUp is needed: the clear carries only the user number, which userCall copies into the
    // enroll.
    return enrollWrite(Operation::Clear, UserItem::Password, false, userId, {},
                       QStringLiteral("clear password: Success"),
                       QStringLiteral("clear password: Fail"));
}

std::optional<QString> SingleUserOperations::readCard(const QString& userId) {
    const auto enroll = enrollRead(UserItem::Card, userId, QStringLiteral("get card: Fail"));
    return enroll ? std::optional<QString>(enroll->CardNumber) : std::nullopt;
}

bool SingleUserOperations::writeCard(const QString& userId, const QString& card) {
    return enrollWrite(
        Operation::Write, UserItem::Card, false, userId,
        [&](IEnrollExt& enroll) { enroll.CardNumber = trimmedText(card); },
        QStringLiteral("set card: Success"), QStringLiteral("set card: Fail"));
}

bool SingleUserOperations::clearCard(const QString& userId) {
    return enrollWrite(Operation::Clear, UserItem::Card, false, userId, {},
                       QStringLiteral("clear card: Success"), QStringLiteral("clear card: Fail"));
}

std::optional<UserPtr> SingleUserOperations::attributeRead(UserItem item, const QString& userId,
                                                           const QString& failure) {
    DeviceWork work;
    const UserPtr user = CoUserExt();
    // The whole user is returned, so each caller takes the attribute it asked for.
    if (!userCall(Operation::Read, item, userId, {}, *user, work)) {
        prompt_.message(failure);
        return std::nullopt;
    }
    return user;
}

bool SingleUserOperations::attributeWrite(UserItem item, const QString& userId,
                                          const std::function<void(IUserExt&)>& setUp,
                                          const QString& success, const QString& failure) {
    DeviceWork work;
    const UserPtr user = CoUserExt();
    const bool ok = userCall(
        Operation::Write, item, userId, [&](IUserExt& u, IEnrollExt&) { setUp(u); }, *user, work);
    return report(ok, success, failure);
}

std::optional<QString> SingleUserOperations::readUserName(const QString& userId) {
    const auto user = attributeRead(UserItem::Name, userId, QStringLiteral("get user name: Fail"));
    return user ? std::optional<QString>((*user)->UserName) : std::nullopt;
}

bool SingleUserOperations::writeUserName(const QString& userId, const QString& name) {
    return attributeWrite(
        UserItem::Name, userId, [&](IUserExt& user) { user.UserName = trimmedText(name); },
        QStringLiteral("set user name: success"), QStringLiteral("set user name: Fail"));
}

std::optional<QString> SingleUserOperations::readExtInfo(const QString& userId) {
    const auto user =
        attributeRead(UserItem::ExtraInfo, userId, QStringLiteral("get user extinfo: Fail"));
    return user ? std::optional<QString>((*user)->ExtraInfo) : std::nullopt;
}

bool SingleUserOperations::writeExtInfo(const QString& userId, const QString& text) {
    return attributeWrite(
        UserItem::ExtraInfo, userId, [&](IUserExt& user) { user.ExtraInfo = trimmedText(text); },
        QStringLiteral("set user extinfo: success"), QStringLiteral("set user extinfo: Fail"));
}

bool SingleUserOperations::setPrivilege(const QString& userId, int privilegeIndex) {
    return attributeWrite(
        UserItem::Privilege, userId,
        [&](IUserExt& user) { user.Privilege = PrivilegeFromIndex(privilegeIndex); },
        QStringLiteral("set user privilege: Success"), QStringLiteral("set user privilege: Fail"));
}

bool SingleUserOperations::clearUser(const QString& userId) {
    const QString number = trimmedText(userId);
    // A number that namesOneUser rejects goes to clearAllUsers, which asks for confirmation first.
    if (!namesOneUser(number))
        return clearAllUsers();
    // The deletion is sent with no busy or idle status around it.
    const bool ok = attendanceTerminal(session_)->deleteUsers(number, nullptr);
    return report(ok, QStringLiteral("Clear one user: Success"),
                  QStringLiteral("Clear one user: Fail"));
}

bool SingleUserOperations::clearAllUsers() {
    // The terminal takes number 0 as every user: the user learns how many go and says yes first.
    const std::unique_ptr<AttendanceTerminal> terminal = attendanceTerminal(session_);
    std::vector<UserPtr> users;
    // Listing with number 0 counts the users before anything is deleted. If the list fails, the
    // operation ends and nothing is deleted.
    if (!terminal->listUsers(QStringLiteral("0"), users, nullptr)) {
        prompt_.message(
            QStringLiteral("Terminaldeki kullanıcılar okunamadı; hiçbir kullanıcı silinmedi."));
        return false;
    }
    const std::size_t count = users.size();
    // An empty terminal returns false, so the caller does not count it as a clear.
    if (count == 0) {
        prompt_.message(QStringLiteral("Terminalde silinecek kullanıcı yok."));
        return false;
    }
    // Declining returns false and shows no further message.
    if (!prompt_.confirm(QStringLiteral("Kullanıcı ID 0, terminaldeki TÜM kullanıcıları seçer: "
                                        "%1 kullanıcı parmak izi, kart ve şifreleriyle birlikte "
                                        "terminalden silinecek. Devam edilsin mi?")
                             .arg(count)))
        return false;
    // The same terminal object that listed the users also deletes them.
    const bool ok = terminal->deleteUsers(QStringLiteral("0"), nullptr);
    return report(
        ok, QStringLiteral("Terminaldeki tüm kullanıcılar (%1 kullanıcı) silindi.").arg(count),
        QStringLiteral("Tüm kullanıcıları silme başarısız oldu; terminal isteği "
                       "reddetti."));
}

std::optional<UserDetail> SingleUserOperations::readDetail(const QString& userId) {
    // The work is set up for a whole-record read, and the same work goes to userCall inside the
    // wrap.
    DeviceWork work = DeviceWork::wholeUserRead();
    std::optional<UserDetail> detail;
    // The wrap's result is ignored, so a read that succeeded is returned even when the idle status
    // then fails; detail stays empty when the read fails.
    runWithDeviceWork(session_, work, prompt_, [&] {
        const UserPtr user = CoUserExt();
        if (!userCall(Operation::Read, UserItem::Whole, userId, {}, *user, work)) {
            prompt_.message(QStringLiteral("Get user detail info: Fail"));
            return false;
        }
        const IEnrollExt& enroll = firstEnroll(*user);
        UserDetail d;
        d.password = enroll.Password;
        d.cardId = enroll.CardNumber;
        d.userName = user->UserName;
        d.extInfo = user->ExtraInfo;
        d.enabled = user->Enabled;
        d.attTypeId = QString::number(user->AttendanceType);
        d.groupId = QString::number(user->GroupId);
        d.deptId = QString::number(user->DepartmentId);
        d.passZone = QString::number(user->PassZone);
        // A LockControl outside 0 to 3 becomes -1, the no-choice index. For example, 5 gives -1.
        d.lockControl = user->LockControl >= 0 && user->LockControl <= 3 ? user->LockControl : -1;
        d.validPeriod = user->ValidPeriodOn;
        d.validFrom = user->ValidFrom.date();
        d.validTo = user->ValidTo.date();
        state_.fingerprint = templateOf(enroll.FingerprintData);
        // A successful read refreshes both the fingerprint buffer and the detail user, and
        // writeDetail reuses that user.
        state_.detailUser = user;
        detail = d;
        return true;
    });
    return detail;
}

bool SingleUserOperations::writeDetail(const QString& userId, int privilegeIndex,
                                       const UserDetail& typed) {
    DeviceWork work;
    return runWithDeviceWork(session_, work, prompt_, [&] {
        // Converted before the detail user is touched, so refused text leaves it as it was.
        const int attendanceType = wholeNumber(typed.attTypeId);
        // The conversion order decides which bad field the error names: attendance type first,
        // then pass zone, department and group.
        const int passZone = wholeNumber(typed.passZone);
        const int departmentId = wholeNumber(typed.deptId);
        const int groupId = wholeNumber(typed.groupId);
        // Without an earlier detail read a fresh user is made and kept, so its unset fields keep
        // their defaults.
        if (!state_.detailUser)
            state_.detailUser = CoUserExt();
        IUserExt& user = *state_.detailUser;
        // The typed number replaces whatever number the kept detail user had, so a record read for
        // one user can be written under another number.
        user.EnrollNumber = trimmedText(userId);
        user.Privilege = PrivilegeFromIndex(privilegeIndex);
        IEnrollExt& enroll = firstEnroll(user);
        enroll.EnrollNumber = user.EnrollNumber;
        enroll.Password = typed.password;
        enroll.CardNumber = typed.cardId;
        // The finger bits are not kept: the record carries the password and card kinds only.
        enroll.EnrollKinds = 0;
        // A blank-only password or card does not add its kind, although the text itself is sent
        // untrimmed. For example, a password of "  " leaves kind 10 unset.
        if (!trimmedText(typed.password).isEmpty())
            enroll.EnrollKinds = TDeviceTools::AddEnrollKind(enroll.EnrollKinds, KindPassword);
        if (!trimmedText(typed.cardId).isEmpty())
            enroll.EnrollKinds = TDeviceTools::AddEnrollKind(enroll.EnrollKinds, KindCard);
        user.UserName = typed.userName;
        user.ExtraInfo = typed.extInfo;
        user.Enabled = typed.enabled;
        user.AttendanceType = attendanceType;
        user.LockControl = typed.lockControl;
        user.PassZone = passZone;
        user.DepartmentId = departmentId;
        user.GroupId = groupId;
        user.ValidPeriodOn = typed.validPeriod;
        // Both dates go out at midnight of the chosen day.
        user.ValidFrom = startOfDay(typed.validFrom);
        user.ValidTo = startOfDay(typed.validTo);
        return report(attendanceTerminal(session_)->writeUser(UserItem::Whole, work, user),
                      QStringLiteral("Set User Detail Info: Sucess"),
                      QStringLiteral("Set User Detail Info: Fail"));
    });
}
