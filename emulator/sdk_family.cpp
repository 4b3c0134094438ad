/*
 * Answers one terminal family's requests against the emulated terminal state that all its sessions
 * share. Each link gets an SdkSession that keeps only its login flag and passes every request to
 * SdkFamily::answer, which checks login and device number, sends device-data and user-data
 * requests to their handlers, and turns the handler's Outcome into a Reply. There are three kinds
 * of Reply: a kept record answer already framed for this request, a single announced Chunk frame,
 * or a plain status with payload. Writes go through saved(), which marks the changed user and
 * saves the state. The state is folded each time a session ends.
 */
#include "sdk_family.h"

#include "framed_link.h"
#include "sdk.h"

#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// The text "0" as a user selector means every user, not user number 0: listing returns all users
// and deleting removes them all.
const QString AllUsers = QStringLiteral("0");

// The length is passed, so the bytes need not end in a zero. Used for passwords and user numbers
// that are compared with the state's strings.
QString textOf(const ByteVector& bytes) {
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
}

// Used to refuse a Privilege write, and in a WholeUser write to keep the previous privilege when
// the value is not allowed.
bool validPrivilege(int p) {
    return std::find(std::begin(PrivilegeValues), std::end(PrivilegeValues), p) !=
           std::end(PrivilegeValues);
}

// The user with its enrolled fingers' templates one after another in slot order.
IUserExt wholeUser(const EmulatedUser& u) {
    IUserExt out;
    out.EnrollNumber = u.enrollNumber;
    out.Privilege = u.privilege;
    out.UserName = u.name;
    out.ExtraInfo = u.extraInfo;
    out.Enabled = u.enabled;
    out.AttendanceType = u.attendanceType;
    out.DepartmentId = u.departmentId;
    out.GroupId = u.groupId;
    out.PassZone = u.passZone;
    out.LockControl = u.lockControl;
    out.ValidPeriodOn = u.validPeriodOn;
    out.ValidFrom = u.validFrom;
    out.ValidTo = u.validTo;
    IEnrollExt& e = out.Enrolls.front();
    e.EnrollNumber = u.enrollNumber;
    e.EnrollKinds = u.enrollKinds();
    for (const auto& entry : u.fingerprints)
        e.FingerprintData.insert(e.FingerprintData.end(), entry.second.begin(), entry.second.end());
    e.Password = u.password;
    e.CardNumber = u.card;
    return out;
}

// What the user list carries: number, name, privilege, enabled and the enroll kinds.
IUserExt listedUser(const EmulatedUser& u) {
    // Password, card, templates and the other fields keep their defaults, so a listing carries no
    // credentials.
    IUserExt out;
    out.EnrollNumber = u.enrollNumber;
    out.Privilege = u.privilege;
    out.UserName = u.name;
    out.Enabled = u.enabled;
    out.Enrolls.front().EnrollNumber = u.enrollNumber;
    out.Enrolls.front().EnrollKinds = u.enrollKinds();
    return out;
}

// Builds the name the fault plan matches on. Example: GetDeviceData whose payload starts with byte
// 3 gives "get_device_data:3". Login is always the bare "login", and any other command gives
// "command_" followed by its decimal value.
QString operationName(std::uint8_t command, const ByteVector& payload) {
    QString name;
    switch (command) {
    case frame::Login:
        return QStringLiteral("login");
    case frame::GetDeviceData:
        name = QStringLiteral("get_device_data");
        break;
    case frame::SetDeviceData:
        name = QStringLiteral("set_device_data");
        break;
    case frame::GetUserData:
        name = QStringLiteral("get_user_data");
        break;
    case frame::SetUserData:
        name = QStringLiteral("set_user_data");
        break;
    default:
        return QStringLiteral("command_%1").arg(command);
    }
    // With no payload there is no code byte, so the bare name is returned.
    if (payload.empty())
        return name;
    name += QLatin1Char(':') + QString::number(payload[0]);
    // Enrollment actions are named too: set_user_data:7:4 writes a password.
    if ((command == frame::GetUserData || command == frame::SetUserData) &&
        payload[0] == user_data::Enroll) {
        // Skips the code byte and reads the action from the next field. If that field holds no
        // value, no action is appended.
        try {
            wire::Reader r(payload);
            r.u8();
            std::int32_t action = 0;
            if (wire::valueFromBytes(r.bytes(), action))
                name += QLatin1Char(':') + QString::number(action);
        } catch (const DeviceError&) {
            // An unreadable request keeps the plain name; it is refused later.
        }
    }
    // The user's number comes last, so one user's operation can be singled out:
    // "get_user_data:1:2" is the detail read of user 2.
    if (command == frame::GetUserData || command == frame::SetUserData) {
        try {
            // The whole payload is decoded again here. An empty enroll number still appends the
            // colon, so the name ends in ':'.
            name += QLatin1Char(':') + wire::decodeUserRequest(payload).user.EnrollNumber;
        } catch (const DeviceError&) {
            // As above: the plain name.
        }
    }
    return name;
}

// One per link. It owns nothing but the login flag; the terminal state lives in the family, so
// every link sees the same users and records.
class SdkSession : public LinkSession {
public:
    explicit SdkSession(SdkFamily& family) : family_(family) {}
    // The session is destroyed when its link's conversation ends, so each ended link folds the
    // state, as main does once more on exit.
    ~SdkSession() override { family_.linkEnded(); }

    Reply answer(const frame::Frame& request) override {
        // The flag is passed by reference: a login on this link sets or clears it for this link
        // only.
        return family_.answer(request, loggedIn_);
    }

private:
    SdkFamily& family_;
    bool loggedIn_ = false;
};

} // namespace

std::unique_ptr<LinkSession> SdkFamily::newSession() {
    return std::make_unique<SdkSession>(*this);
}

// There is no peer left to refuse, so a failed fold is only reported on stderr.
void SdkFamily::linkEnded() {
    if (!state_.fold())
        std::fprintf(stderr, "terminal-emulator: %s\n", qPrintable(state_.errorText()));
}

Reply SdkFamily::answer(const frame::Frame& request, bool& loggedIn) {
    Reply reply;
    // The name is built only when the plan ties faults to operations; otherwise operation stays
    // empty.
    if (faults_.namesOperations())
        reply.operation = operationName(request.command, request.payload);
    Outcome outcome;
    // Device number, password and the refuse fault must all pass. Any failed login clears the
    // flag, so a second attempt with a wrong password logs the link out.
    if (request.command == frame::Login) {
        loggedIn = request.device == state_.deviceNumber &&
                   textOf(request.payload) == state_.password &&
                   !FaultPlan::matches(faults_.refuse, reply.operation);
        outcome.status = loggedIn ? frame::Ok : frame::Refused;
    } else if (!loggedIn || request.device != state_.deviceNumber) {
        outcome.status = frame::NotLoggedIn;
    } else if (FaultPlan::matches(faults_.refuse, reply.operation)) {
        outcome.status = frame::Refused;
    } else {
        // A payload the decoders cannot read becomes BadRequest instead of ending the link.
        try {
            switch (request.command) {
            case frame::GetDeviceData:
            case frame::SetDeviceData:
                outcome = deviceData(request.command == frame::GetDeviceData,
                                     wire::decodeDeviceRequest(request.payload));
                break;
            case frame::GetUserData:
            case frame::SetUserData:
                outcome = userData(request.command == frame::GetUserData,
                                   wire::decodeUserRequest(request.payload));
                break;
            default:
                outcome.status = frame::UnknownCommand;
            }
        } catch (const DeviceError&) {
            outcome.status = frame::BadRequest;
        }
    }

    // The frames point into recordAnswer_ and are patched with this request's command, device and
    // sequence. They stay valid until the next framesFor call or until the kept answer is reset.
    if (outcome.kept) {
        reply.status = frame::Ok;
        reply.framed = &outcome.kept->framesFor(request.command, request.device, request.sequence);
        return reply;
    }
    // The frame's piece is led by the announced size rather than the real one, so the client waits
    // for more than arrives. Example: a 100-byte info answer with infoAnswerBytes 5000 gives one
    // Chunk whose piece is 5000 followed by the 100 bytes.
    if (outcome.announced > 0) {
        ByteVector piece;
        wire::Writer(piece).u32(outcome.announced);
        piece.insert(piece.end(), outcome.payload.begin(), outcome.payload.end());
        // announcedPiece_ is reused by every announced answer; reply.framed points at it until the
        // next one.
        announcedPiece_.clear();
        frame::encodeInto(announcedPiece_, request.command, frame::Chunk, request.device,
                          request.sequence, piece.data(), piece.size());
        reply.status = frame::Ok;
        reply.framed = &announcedPiece_;
        return reply;
    }
    reply.status = outcome.status;
    reply.payload = std::move(outcome.payload);
    return reply;
}

// Only Ok outcomes are recorded. If saving fails the answer becomes Refused, but the in-memory
// change made by the caller stays.
SdkFamily::Outcome SdkFamily::saved(Outcome outcome, const QString& changedUser, UserField field) {
    if (outcome.status != frame::Ok)
        return outcome;
    if (!changedUser.isEmpty())
        state_.userChanged(changedUser, field);
    if (!state_.save())
        outcome.status = frame::Refused;
    return outcome;
}

SdkFamily::Outcome SdkFamily::deviceData(bool get, const wire::DeviceRequest& q) {
    Outcome ok{frame::Ok, {}};
    // A default Outcome stands for refusal throughout these handlers.
    const Outcome refused{};
    std::int32_t value = 0;
    switch (q.code) {
    case device_data::BellTable:
        if (get) {
            // A bell read must name BellTableSelector in extraData; a bell write names it in
            // extraProperty instead.
            if (!wire::valueFromBytes(q.extraData, value) || value != BellTableSelector)
                return refused;
            ok.payload = state_.bells;
            return ok;
        }
        // At least 24 records are required. Longer data is stored as sent, extra bytes included.
        if (!wire::valueFromBytes(q.extraProperty, value) || value != BellTableSelector ||
            q.extraData.size() < static_cast<std::size_t>(24 * BellRecordSize))
            return refused;
        state_.bells = q.extraData;
        return saved(ok);
    case device_data::Clock: {
        if (get) {
            // The clockAnswer fault sends its bytes unchanged instead of the encoded clock.
            ok.payload = faults_.clockAnswer.isEmpty()
                             ? wire::clockBytes(state_.now())
                             : ByteVector(faults_.clockAnswer.begin(), faults_.clockAnswer.end());
            return ok;
        }
        QDateTime time;
        if (!wire::clockFromBytes(q.extraData, time))
            return refused;
        state_.clock = time;
        // From now on the terminal keeps the time it was given instead of following the host's
        // clock.
        state_.clockFromHost = false;
        return saved(ok);
    }
    case device_data::Records:
        return records(get, q);
    case device_data::Info:
        if (!get)
            return refused;
        ok.payload = faults_.infoAnswer.isEmpty()
                         ? wire::encodeTerminalInfo(state_.info())
                         : ByteVector(faults_.infoAnswer.begin(), faults_.infoAnswer.end());
        // When infoAnswerBytes exceeds the real size, it becomes the announced size, capped at the
        // largest 32-bit value; answer() then sends a Chunk.
        if (faults_.infoAnswerBytes > static_cast<qint64>(ok.payload.size()))
            ok.announced = static_cast<std::uint32_t>(std::min<qint64>(
                faults_.infoAnswerBytes, std::numeric_limits<std::uint32_t>::max()));
        return ok;
    case device_data::Users: { // list all or one; delete one or all
        if (get) {
            const QString which = textOf(q.extraProperty);
            std::vector<IUserExt> list;
            for (const EmulatedUser& u : state_.users) {
                if (which == AllUsers || u.enrollNumber == which)
                    list.push_back(listedUser(u));
            }
            // Asking for an unknown number is refused, while listing all users with none enrolled
            // gives an empty list.
            if (which != AllUsers && list.empty())
                return refused;
            ok.payload = wire::encodeUsers(list);
            return ok;
        }
        // A delete takes its user number from extraData, where a listing reads extraProperty.
        const QString which = textOf(q.extraData);
        if (which == AllUsers) {
            state_.removeAllUsers();
            return saved(ok);
        }
        if (!state_.removeUser(which))
            return refused;
        return saved(ok);
    }
    case device_data::CommStatus:
        if (get) {
            wire::Writer(ok.payload).u32(static_cast<std::uint32_t>(state_.commStatus));
            return ok;
        }
        // Busy or idle; anything else is an invalid request and refused.
        if (!wire::valueFromBytes(q.extraData, value) ||
            (value != device_data::CommStatusBusy && value != device_data::CommStatusIdle))
            return refused;
        state_.commStatus = value;
        return saved(ok);
    default:
        return refused;
    }
}

SdkFamily::Outcome SdkFamily::records(bool get, const wire::DeviceRequest& q) {
    const Outcome ok{frame::Ok, {}};
    const Outcome refused{};
    // The selector is two bytes, the second 0; anything else is no request a terminal knows.
    if (q.extraProperty.size() != 2 || q.extraProperty[1] != 0)
        return refused;
    const int selector = q.extraProperty[0];
    std::uint64_t position = 0;
    // A ByPosition request needs a readable position in extraData, for reads and for deletes
    // alike.
    if (selector == device_data::ByPosition && !wire::positionFromBytes(q.extraData, position))
        return refused;
    if (!get) {
        switch (selector) {
        // Clears the whole log whatever dates were sent.
        case device_data::ByDates: // extraData not read
            state_.clearRecords();
            break;
        case device_data::WholeLog: {
            std::int32_t count = -1;
            // The count must lie in 0 through the log's size. A count of 0 answers Ok without
            // saving and keeps the kept answer, since nothing changed.
            if (!wire::valueFromBytes(q.extraData, count) || count < 0 ||
                static_cast<std::size_t>(count) > state_.records.size())
                return refused;
            if (count == 0)
                return ok;
            state_.removeFirstRecords(static_cast<std::size_t>(count));
            break;
        }
        case device_data::ByPosition:
            // A record the terminal never made cannot have been read.
            if (position >= state_.nextPosition)
                return refused;
            state_.removeThroughPosition(position);
            break;
        default:
            return refused;
        }
        // Any removal drops the kept answer, so the next read encodes the shorter log afresh.
        recordAnswer_.reset();
        return saved(ok);
    }
    if (selector == device_data::ByPosition) {
        const auto& log = state_.records;
        // Relies on the log being in position order: the first record after the given position
        // begins the answer. Example: positions 5, 6, 7 and position 6 give index 2, so only
        // record 7 is sent.
        const auto begin = std::upper_bound(
            log.begin(), log.end(), position,
            [](std::uint64_t p, const wire::WireRecord& r) { return p < r.position; });
        const auto b = static_cast<std::size_t>(begin - log.begin());
        return keptRecords(selector, b, log.size(), [&] {
            return wire::encodePositionedRecords(log.data() + b, log.size() - b,
                                                 state_.nextPosition);
        });
    }
    const auto& all = state_.recordsByTime();
    auto begin = all.begin();
    auto end = all.end();
    // A terminal that ignores the dates asked for (a hostile or broken one) answers them all;
    // the whole log does not read extraData.
    if (selector == device_data::ByDates) {
        const ByteVector& d = q.extraData;
        // Three bytes per day, year, month and day, with the year counted from 2000. Any other
        // length is refused.
        if (d.size() != 6)
            return refused;
        const QDate from(2000 + d[0], d[1], d[2]);
        const QDate to(2000 + d[3], d[4], d[5]);
        if (!from.isValid() || !to.isValid())
            return refused;
        // The everyDate fault skips the filtering, so begin and end stay at the whole log.
        if (!faults_.everyDate) {
            const std::int64_t first = wire::wallSeconds(QDateTime(from, QTime(0, 0)));
            // 86399 seconds later is the last second of the end day, so records made at any time
            // on that day are included.
            const std::int64_t last = wire::wallSeconds(QDateTime(to, QTime(0, 0))) + 86399;
            // Both searches rely on recordsByTime being sorted by seconds. The end search starts
            // at begin, so end never precedes begin.
            begin = std::lower_bound(
                all.begin(), all.end(), first,
                [](const wire::WireRecord& r, std::int64_t s) { return r.seconds < s; });
            end = std::upper_bound(
                begin, all.end(), last,
                [](std::int64_t s, const wire::WireRecord& r) { return s < r.seconds; });
        }
    } else if (selector != device_data::WholeLog) {
        return refused;
    }
    // A start day after the end day gives an empty list (end is never before begin).
    const auto b = static_cast<std::size_t>(begin - all.begin());
    const auto e = static_cast<std::size_t>(end - all.begin());
    // WholeLog and ByDates share the ByDates key. A whole-log read and a date read that covers
    // every record therefore reuse one kept answer, because both encode the same range.
    return keptRecords(device_data::ByDates, b, e, [&] {
        // The full range is encoded straight from the log without copying it into a new vector.
        return b == 0 && e == all.size()
                   ? wire::encodeRecords(all)
                   : wire::encodeRecords(std::vector<wire::WireRecord>(begin, end));
    });
}

// A match on layout and range is all that is checked before the kept answer is reused. Content
// changes are covered by the record removals above, which reset it. encode runs only when the kept
// answer is built.
SdkFamily::Outcome SdkFamily::keptRecords(int layout, std::size_t begin, std::size_t end,
                                          const std::function<ByteVector()>& encode) {
    if (!recordAnswer_ || recordAnswer_->layout != layout || recordAnswer_->begin != begin ||
        recordAnswer_->end != end) {
        // Resetting first destroys the old answer before encode() runs for the new one, so the two
        // are never held at once.
        recordAnswer_.reset();
        recordAnswer_.emplace(
            RecordAnswer{layout, begin, end, KeptAnswer(encode(), FramedLink::ChunkPiece)});
    }
    Outcome ok{frame::Ok, {}};
    ok.kept = &recordAnswer_->framed;
    return ok;
}

SdkFamily::Outcome SdkFamily::userData(bool get, const wire::UserRequest& q) {
    Outcome ok{frame::Ok, {}};
    const Outcome refused{};
    const IUserExt& in = q.user;
    // An empty enroll number is refused for every user request.
    if (in.EnrollNumber.isEmpty())
        return refused;
    if (q.code == user_data::Enroll) {
        std::int32_t action = -1;
        // The action must be 0 through 8, and its kind must match the command: the Get actions
        // only with GetUserData, and the set and clear actions only with SetUserData.
        if (!wire::valueFromBytes(q.extraProperty, action) || action < 0 || action > 8 ||
            (action == user_data::GetFingerprint || action == user_data::GetPassword ||
             action == user_data::GetCard) != get)
            return refused;
        return enrollAction(action, in);
    }
    EmulatedUser* u = state_.findUser(in.EnrollNumber);
    if (get) {
        // Each of the accepted read codes answers with the same whole user.
        if (!u || (q.code != 0 && q.code != 1 && q.code != 2 && q.code != 5))
            return refused;
        ok.payload = wire::encodeUser(wholeUser(*u));
        return ok;
    }
    switch (q.code) {
    case user_data::Name:
        if (!u)
            return refused;
        u->name = in.UserName;
        return saved(ok, in.EnrollNumber, UserField::Name);
    case user_data::ExtraInfo:
        if (!u)
            return refused;
        u->extraInfo = in.ExtraInfo;
        return saved(ok, in.EnrollNumber, UserField::ExtraInfo);
    case user_data::Privilege:
        // An invalid privilege refuses the write; WholeUser below instead keeps the old value.
        if (!u || !validPrivilege(in.Privilege))
            return refused;
        u->privilege = in.Privilege;
        return saved(ok, in.EnrollNumber, UserField::Privilege);
    case user_data::WholeUser: {
        // The fingers named in EnrollKinds are written from FingerprintData in slot order;
        // fingers not named are kept (a template cannot be typed again). Password and card
        // are set when their bit is there and removed when it is not.
        const IEnrollExt& e = in.Enrolls.front();
        std::vector<int> slots;
        for (int slot = 0; slot < FingerSlotCount; ++slot) {
            if (TDeviceTools::HasEnrollKind(e.EnrollKinds, slot))
                slots.push_back(slot);
        }
        // One template is needed per named slot, and extra bytes are ignored. Example: kinds
        // naming slots 0 and 3 need two templates; the first goes to slot 0 and the second to slot
        // 3.
        if (e.FingerprintData.size() < slots.size() * FingerprintTemplateSize)
            return refused;
        // A whole-user write for an unknown number enrols it.
        if (!u)
            u = &state_.addUser(in.EnrollNumber);
        u->name = in.UserName;
        u->extraInfo = in.ExtraInfo;
        if (validPrivilege(in.Privilege))
            u->privilege = in.Privilege;
        u->enabled = in.Enabled;
        u->attendanceType = in.AttendanceType;
        u->departmentId = in.DepartmentId;
        u->groupId = in.GroupId;
        u->passZone = in.PassZone;
        u->lockControl = in.LockControl;
        u->validPeriodOn = in.ValidPeriodOn;
        u->validFrom = in.ValidFrom;
        u->validTo = in.ValidTo;
        u->password = TDeviceTools::HasEnrollKind(e.EnrollKinds, 10) ? e.Password : QString();
        u->card = TDeviceTools::HasEnrollKind(e.EnrollKinds, 11) ? e.CardNumber : QString();
        for (std::size_t k = 0; k < slots.size(); ++k) {
            const auto from = e.FingerprintData.begin() +
                              static_cast<std::ptrdiff_t>(k * FingerprintTemplateSize);
            u->fingerprints[slots[k]] = ByteVector(from, from + FingerprintTemplateSize);
        }
        // No UserField is given here, unlike the single-field writes.
        return saved(ok, in.EnrollNumber);
    }
    default:
        return refused;
    }
}

SdkFamily::Outcome SdkFamily::enrollAction(int action, const IUserExt& in) {
    Outcome ok{frame::Ok, {}};
    const Outcome refused{};
    const IEnrollExt& e = in.Enrolls.front();
    EmulatedUser* u = state_.findUser(in.EnrollNumber);
    // For enroll actions EnrollKinds carries a single finger slot number, not a set of kind bits.
    const int finger = e.EnrollKinds;
    // Only actions 0 through 2 use the finger, so only they check that the slot lies in 0 through
    // FingerSlotCount - 1.
    const bool fingerAction = action <= 2;
    if (fingerAction && (finger < 0 || finger >= FingerSlotCount))
        return refused;
    // Writing a credential for an unknown number enrols that user.
    const auto userForWrite = [&]() {
        if (!u)
            u = &state_.addUser(in.EnrollNumber);
        return u;
    };
    IUserExt answer;
    answer.EnrollNumber = in.EnrollNumber;
    IEnrollExt& out = answer.Enrolls.front();
    out.EnrollNumber = in.EnrollNumber;
    switch (action) {
    case user_data::GetFingerprint: {
        // Reading a finger that has no template is refused.
        if (!u || !u->fingerprints.count(finger))
            return refused;
        out.EnrollKinds = finger;
        out.FingerprintData = u->fingerprints.at(finger);
        ok.payload = wire::encodeUser(answer);
        return ok;
    }
    case user_data::SetFingerprint: { // template at n * 498
        // Example: finger 3 takes the template starting at 3 * FingerprintTemplateSize, so
        // FingerprintData must reach at least one template past that.
        const std::size_t at = static_cast<std::size_t>(finger) * FingerprintTemplateSize;
        if (e.FingerprintData.size() < at + FingerprintTemplateSize)
            return refused;
        const auto from = e.FingerprintData.begin() + static_cast<std::ptrdiff_t>(at);
        userForWrite()->fingerprints[finger] = ByteVector(from, from + FingerprintTemplateSize);
        return saved(ok, in.EnrollNumber);
    }
    case user_data::ClearFingerprint:
        if (!u)
            return refused;
        // Clearing a finger that had no template still answers Ok and saves.
        u->fingerprints.erase(finger);
        return saved(ok, in.EnrollNumber);
    case user_data::GetPassword:
        // An empty password counts as none, so reading it is refused.
        if (!u || u->password.isEmpty())
            return refused;
        out.Password = u->password;
        ok.payload = wire::encodeUser(answer);
        return ok;
    case user_data::SetPassword:
        // A password cannot be set to empty; ClearPassword removes it instead. The same holds for
        // cards.
        if (e.Password.isEmpty())
            return refused;
        userForWrite()->password = e.Password;
        return saved(ok, in.EnrollNumber, UserField::Password);
    case user_data::ClearPassword:
        if (!u)
            return refused;
        u->password.clear();
        return saved(ok, in.EnrollNumber, UserField::Password);
    case user_data::GetCard:
        if (!u || u->card.isEmpty())
            return refused;
        out.CardNumber = u->card;
        ok.payload = wire::encodeUser(answer);
        return ok;
    case user_data::SetCard:
        if (e.CardNumber.isEmpty())
            return refused;
        userForWrite()->card = e.CardNumber;
        return saved(ok, in.EnrollNumber, UserField::Card);
    case user_data::ClearCard:
        if (!u)
            return refused;
        u->card.clear();
        return saved(ok, in.EnrollNumber, UserField::Card);
    default:
        return refused;
    }
}
