#include "whole_transfer.h"

#include "prompt.h"
#include "protocol_codes.h"
#include "record_check.h"
#include "text_escape.h"

#include <QFileInfo>

namespace {

constexpr int CardNumberWidth = 5;
constexpr int UserNameLength = 12;

QString yesNo(bool value) {
    return value ? QStringLiteral("Y") : QStringLiteral("N");
}

// "4 (Ayşe Kaya)": a user as the messages name it, escaped as it came from a file.
QString userText(const IUserExt& user) {
    const QString number = escapeControlCharacters(user.EnrollNumber);
    return user.UserName.isEmpty()
               ? number
               : QStringLiteral("%1 (%2)").arg(number, escapeControlCharacters(user.UserName));
}

} // namespace

EnrollRowFiller::EnrollRowFiller(EnrollRowView& rows, LineSink& memo1, const PdksSettings* names)
    : rows_(rows), memo1_(memo1), names_(names) {}

EnrollRowFiller::~EnrollRowFiller() = default;

PdksLookup& EnrollRowFiller::lookup() {
    if (!lookup_)
        lookup_ = std::make_unique<PdksLookup>(*names_);
    return *lookup_;
}

QStringList EnrollRowFiller::rowColumns(int serial, const IUserExt& user) {
    const int kinds = user.Enrolls.empty() ? 0 : user.Enrolls.front().EnrollKinds;
    // What the terminal or a file says is shown, never obeyed: escapes in a name stay visible.
    // The number stays as it is: the ticked rows are matched to the users by it.
    QStringList columns = {QString::number(serial), user.EnrollNumber,
                           escapeControlCharacters(user.UserName)};
    for (int k = 0; k < FingerSlotCount; ++k)
        columns << yesNo(TDeviceTools::HasEnrollKind(kinds, k));
    columns << yesNo(TDeviceTools::HasEnrollKind(kinds, KindPassword))
            << yesNo(TDeviceTools::HasEnrollKind(kinds, KindCard)) << PrivilegeName(user.Privilege);
    return columns;
}

void EnrollRowFiller::addRow(IUserExt& user) {
    if (names_) {
        const auto name = lookup().fullName(PadLeftZeros(user.EnrollNumber, CardNumberWidth));
        if (name)
            user.UserName = name->left(UserNameLength);
    }
    rows_.addRow(rowColumns(rows_.rowCount() + 1, user));
    memo1_.addLine(escapeControlCharacters(user.EnrollNumber) + QLatin1Char(' ') +
                   escapeControlCharacters(user.UserName));
}

void EnrollRowFiller::namesIntoRows() {
    if (!names_)
        return;
    for (int row = 0; row < rows_.rowCount(); ++row) {
        const auto name =
            lookup().fullName(PadLeftZeros(rows_.text(row, ColUserId), CardNumberWidth));
        if (name)
            rows_.setText(row, ColUserName, *name);
    }
}

WholeTransfer::WholeTransfer(DeviceSession& session, EnrollState& state, EnrollRowView& rows,
                             LineSink& memo1, Prompt& prompt, PdksNames& pdksNames,
                             bool lookUpNames)
    : session_(session), state_(state), rows_(rows), memo1_(memo1), prompt_(prompt),
      pdksNames_(pdksNames), lookUpNames_(lookUpNames) {}

std::unique_ptr<EnrollRowFiller> WholeTransfer::filler() {
    return std::make_unique<EnrollRowFiller>(rows_, memo1_,
                                             lookUpNames_ ? &pdksNames_.settings() : nullptr);
}

bool WholeTransfer::readDetails(const std::vector<UserPtr>& users, EnrollRowFiller& rows,
                                DeviceWork& work, const QString& failure) {
    bool refused = false;
    std::size_t sent = 0;
    attendanceTerminal(session_)->readUsersPipelined(
        work,
        [&](std::size_t, const IUserExt*& user) {
            if (refused || sent == users.size())
                return NextItem::End;
            user = users[sent++].get();
            return NextItem::Send;
        },
        [&](std::size_t index, IUserExt* answer) {
            // The reading stops at a refusal: the answers still on their way change nothing.
            if (refused || !answer) {
                refused = true;
                return;
            }
            *users[index] = std::move(*answer);
            rows.addRow(*users[index]);
        });
    // Shown once the link is quiet: a box waiting for its OK holds no answer up.
    if (refused)
        prompt_.message(failure);
    return !refused;
}

bool WholeTransfer::receiveAll(const QString& backupPath, const QString& settingsPath) {
    if (lookUpNames_)
        pdksNames_.applySettings(settingsPath, prompt_);
    DeviceWork work;
    memo1_.clear();
    return runWithDeviceWork(session_, work, prompt_, [&] {
        if (!attendanceTerminal(session_)->listUsers(QStringLiteral("0"), state_.wholeSet, &work)) {
            prompt_.message(QStringLiteral("[get all enroll: Fail] HATA!!!!data alınamadı.."));
            return false;
        }
        state_.loadedUsers = state_.wholeSet;
        rows_.clearRows();
        const auto rows = filler();
        // Users after a refused detail read would go into the file without their fingerprints;
        // such a set must not take the place of the last good backup. A complete one replaces
        // it only once written and on disk (the enroll file writes through a temporary file).
        const bool complete = readDetails(state_.loadedUsers, *rows, work,
                                          QStringLiteral("Get all enroll data fail"));
        const bool saved = complete && CoEnrollFile()->SaveAllEnrolls(backupPath, state_.wholeSet);
        prompt_.message(saved ? QStringLiteral("Tüm data alındı....")
                              : QStringLiteral("HATA!!!!data alınamadı.."));
        return saved;
    });
}

bool WholeTransfer::loadBackup(const QString& backupPath) {
    memo1_.clear();
    if (!QFileInfo::exists(backupPath)) {
        prompt_.message(QStringLiteral("Önce cihazdan tüm datayı alınız...."));
        return false;
    }
    if (!CoEnrollFile()->LoadAllEnrolls(backupPath, state_.wholeSet)) {
        prompt_.message(QStringLiteral("[open all enroll fail], dosya okunamadı.."));
        return false;
    }
    state_.loadedUsers = state_.wholeSet;
    rows_.clearRows();
    const auto rows = filler();
    for (const UserPtr& user : state_.loadedUsers)
        rows->addRow(*user);
    rows_.tickAll();
    return true;
}

bool WholeTransfer::writeTickedRows() {
    // Each ticked row in turn writes the users that carry its number.
    const std::vector<TickedUser> writes = usersOfTickedRows(rows_, state_.loadedUsers);
    // Every user is checked before the first write, so a bad one late in the file cannot leave
    // the terminal with only the users before it.
    for (const TickedUser& write : writes) {
        const QString fault = userFault(*write.user);
        if (!fault.isEmpty()) {
            prompt_.message(
                QStringLiteral("Kullanıcı \"%1\" cihaza yazılamaz: %2. Hiçbir kullanıcı yazılmadı.")
                    .arg(escapeControlCharacters(write.user->EnrollNumber), fault));
            return false;
        }
    }
    // The writes go out pipelined. A refused write skips the rest of its row's users, so the
    // second user of a row waits for the answers before it.
    DeviceWork work;
    return runWithDeviceWork(session_, work, prompt_, [&] {
        int written = 0;
        QStringList refused; // each user a refused write names, in the order written
        int refusedRow = -1;
        std::size_t next = 0;
        std::size_t answered = 0;
        const auto sameRow = [&](std::size_t i) {
            return i > 0 && writes[i].row == writes[i - 1].row;
        };
        try {
            attendanceTerminal(session_)->writeUsersPipelined(
                work,
                [&](std::size_t inFlight, const IUserExt*& user) {
                    if (next < writes.size() && sameRow(next) && inFlight > 0)
                        return NextItem::Wait;
                    while (next < writes.size() && writes[next].row == refusedRow)
                        ++next;
                    if (next == writes.size())
                        return NextItem::End;
                    user = writes[next++].user;
                    return NextItem::Send;
                },
                [&](std::size_t index, bool ok) {
                    ++answered;
                    if (ok) {
                        ++written;
                        return;
                    }
                    refused << userText(*writes[index].user);
                    refusedRow = writes[index].row;
                });
        } catch (const DeviceError&) {
            // What the terminal confirmed is written; from the first write it did not confirm
            // on, nothing is known.
            if (answered < writes.size())
                prompt_.message(QStringLiteral("Bağlantı koptu: ilk %1 kullanıcıdan %2 tanesi "
                                               "cihaza yazıldı; %3 ve sonrakiler yazılmamış "
                                               "olabilir.")
                                    .arg(answered)
                                    .arg(written)
                                    .arg(userText(*writes[answered].user)));
            throw;
        }
        // Shown once the link is quiet. Every refused write counts: the closing message tells
        // how many went through and which users did not.
        for (const QString& user : refused)
            prompt_.message(QStringLiteral("set all enroll data fail: kullanıcı %1").arg(user));
        if (refused.isEmpty())
            prompt_.message(QStringLiteral("Tüm data cihaza yüklendi..."));
        else
            prompt_.message(QStringLiteral("%1 kullanıcı cihaza yazıldı; yazılamayan %2 "
                                           "kullanıcı: %3.")
                                .arg(written)
                                .arg(refused.size())
                                .arg(refused.join(QStringLiteral(", "))));
        return refused.isEmpty();
    });
}

bool WholeTransfer::listOnly() {
    DeviceWork work;
    return runWithDeviceWork(session_, work, prompt_, [&] {
        // The list is no part of the stretch: the idle status goes as the busy one went.
        std::vector<UserPtr> users;
        if (!attendanceTerminal(session_)->listUsers(QStringLiteral("0"), users, nullptr)) {
            prompt_.message(QStringLiteral("get all enroll: Fail"));
            return false;
        }
        rows_.clearRows();
        const auto rows = filler();
        for (const UserPtr& user : users)
            rows->addRow(*user);
        return true;
    });
}

bool WholeTransfer::oneUser(const QString& userId) {
    DeviceWork work;
    return runWithDeviceWork(session_, work, prompt_, [&] {
        std::vector<UserPtr> users;
        if (!attendanceTerminal(session_)->listUsers(trimmedText(userId), users, &work)) {
            prompt_.message(QStringLiteral("get user enroll: Fail"));
            return false;
        }
        rows_.clearRows();
        const auto rows = filler();
        return readDetails(users, *rows, work, QStringLiteral("Get enroll data fail"));
    });
}

void WholeTransfer::pdksNamesIntoRows(const QString& settingsPath) {
    pdksNames_.applySettings(settingsPath, prompt_);
    EnrollRowFiller(rows_, memo1_, &pdksNames_.settings()).namesIntoRows();
}
