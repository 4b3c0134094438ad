/*
 * Holds the emulated terminal's settings, users and attendance records, loaded from a JSON state
 * file and kept on disk in two steps. Each mutator updates the lists and queues a Change; record
 * mutations also drop their cached text and time order. save() turns the queued changes, and any
 * settings that differ from the last journaled ones, into journal lines. fold() saves, rewrites
 * the whole state file when lists or settings moved past the last written ones, and then empties
 * the journal. The state file is assembled as text from a cached JSON text per user and one for
 * all records, and load() applies a journal left from an earlier run before folding.
 */
#include "terminal_state.h"

#include "state_journal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <tuple>
#include <unistd.h>

namespace {

// This format is used both to read user validity times and the clock from the file and to write
// them back, so a value round-trips unchanged.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QDateTime parseTime(const QJsonValue& v) {
    return QDateTime::fromString(v.toString(), TimeFormat);
}

// A record's time "yyyy-MM-dd HH:mm:ss" as wall-clock seconds, read by hand: a log of a million
// records is read in seconds, where a date object per record took minutes.
std::optional<std::int64_t> recordSeconds(const QJsonValue& v) {
    const QString text = v.toString();
    if (text.size() != 19)
        return std::nullopt;
    int fields[6] = {};
    const int starts[6] = {0, 5, 8, 11, 14, 17};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < widths[f]; ++i) {
            const QChar c = text.at(starts[f] + i);
            if (!c.isDigit())
                return std::nullopt;
            fields[f] = fields[f] * 10 + c.digitValue();
        }
    }
    // Fields are parsed before the separators are checked, and either failing rejects the text,
    // after which load() drops the record. QDate rejects a date such as month 13 or 2023-02-29,
    // and the hour, minute and second are capped at 23, 59 and 59.
    const QDate date(fields[0], fields[1], fields[2]);
    if (!date.isValid() || fields[3] > 23 || fields[4] > 59 || fields[5] > 59 ||
        text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') ||
        text.at(10) != QLatin1Char(' ') || text.at(13) != QLatin1Char(':') ||
        text.at(16) != QLatin1Char(':'))
        return std::nullopt;
    // The result is the days since 2000-01-01 times 86400, plus the clock: "2000-01-02 01:00:05"
    // gives 1 * 86400 + 3600 + 5 = 90005.
    return (date.toJulianDay() - QDate(2000, 1, 1).toJulianDay()) * 86400 + fields[3] * 3600 +
           fields[4] * 60 + fields[5];
}

// The same the other way, without a format string to read per record.
QString recordTime(std::int64_t seconds) {
    const QDateTime time = wire::fromWallSeconds(seconds);
    const QDate date = time.date();
    const QTime clock = time.time();
    char text[32];
    // Zero-padded fixed widths give the 19-character form that recordSeconds() reads back.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(),
                  date.day(), clock.hour(), clock.minute(), clock.second());
    return QString::fromLatin1(text);
}

ByteVector fromHex(const QString& hex) {
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    return ByteVector(b.begin(), b.end());
}

QString toHex(const ByteVector& v) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()))
            .toHex());
}

EmulatedUser userFromJson(const QJsonObject& o) {
    EmulatedUser u;
    u.enrollNumber = o.value(QStringLiteral("enroll_number")).toString();
    u.name = o.value(QStringLiteral("name")).toString();
    u.extraInfo = o.value(QStringLiteral("extra_info")).toString();
    // A missing privilege defaults to 1 and a missing enabled flag to true. Other missing numbers
    // read as 0 and missing texts as empty.
    u.privilege = o.value(QStringLiteral("privilege")).toInt(1);
    u.enabled = o.value(QStringLiteral("enabled")).toBool(true);
    u.attendanceType = o.value(QStringLiteral("attendance_type")).toInt();
    u.departmentId = o.value(QStringLiteral("department_id")).toInt();
    u.groupId = o.value(QStringLiteral("group_id")).toInt();
    u.passZone = o.value(QStringLiteral("pass_zone")).toInt();
    u.lockControl = o.value(QStringLiteral("lock_control")).toInt();
    u.validPeriodOn = o.value(QStringLiteral("valid_period_on")).toBool();
    u.validFrom = parseTime(o.value(QStringLiteral("valid_from")));
    u.validTo = parseTime(o.value(QStringLiteral("valid_to")));
    u.password = o.value(QStringLiteral("password")).toString();
    u.card = o.value(QStringLiteral("card")).toString();
    const QJsonObject fps = o.value(QStringLiteral("fingerprints")).toObject();
    for (auto it = fps.begin(); it != fps.end(); ++it) {
        bool ok = false;
        const int slot = it.key().toInt(&ok);
        // Slot keys that are not integers, or that fall outside 0 to FingerSlotCount - 1, are
        // dropped. Each template is resized to FingerprintTemplateSize, which zero-pads a short
        // one and cuts a long one.
        if (ok && slot >= 0 && slot < FingerSlotCount) {
            ByteVector t = fromHex(it.value().toString());
            t.resize(FingerprintTemplateSize);
            u.fingerprints[slot] = std::move(t);
        }
    }
    return u;
}

// The time is written back through recordTime(), in the form load() reads with recordSeconds().
QJsonObject recordToJson(const wire::WireRecord& r) {
    return QJsonObject{{QStringLiteral("enroll_number"), r.enrollNumber},
                       {QStringLiteral("time"), recordTime(r.seconds)},
                       {QStringLiteral("terminal_number"), r.terminalNumber},
                       {QStringLiteral("state_code"), r.stateCode},
                       {QStringLiteral("position"), static_cast<qint64>(r.position)}};
}

QJsonArray recordsToJson(const std::vector<wire::WireRecord>& records) {
    QJsonArray array;
    for (const wire::WireRecord& r : records)
        array.append(recordToJson(r));
    return array;
}

bool byTime(const wire::WireRecord& a, const wire::WireRecord& b) {
    return a.seconds < b.seconds;
}

// Records of a state file given without a position (or with one another record has) take the
// next positions in time order; then all stand in the order of their positions. numbered: set
// when a record took a position here.
std::uint64_t numberRecords(std::vector<wire::WireRecord>& records, std::uint64_t next,
                            bool& numbered) {
    // Worked example: positions 5, 0, 5, 3 at times 10, 20, 30, 40 with next 1. The valid
    // positions raise next to 6. The first 5 and the 3 keep their positions, while the 0 and the
    // second 5 are renumbered in time order as 6 and 7. The result is sorted to 3, 5, 6, 7 and 8
    // is returned. next is only ever raised, never left below the highest valid position plus one.
    std::vector<std::uint64_t> taken;
    for (const wire::WireRecord& r : records) {
        if (r.position > 0 && r.position <= wire::MaxPosition)
            taken.push_back(r.position);
    }
    std::sort(taken.begin(), taken.end());
    if (!taken.empty())
        next = std::max(next, taken.back() + 1);
    std::vector<wire::WireRecord*> unnumbered;
    std::vector<std::uint64_t> seen;
    // The first record in file order keeps a repeated position. Later records with that position,
    // and those with 0 or a position above wire::MaxPosition, are renumbered.
    for (wire::WireRecord& r : records) {
        const bool valid = r.position > 0 && r.position <= wire::MaxPosition;
        const auto at = std::lower_bound(seen.begin(), seen.end(), r.position);
        if (valid && (at == seen.end() || *at != r.position)) {
            seen.insert(at, r.position);
        } else {
            unnumbered.push_back(&r);
        }
    }
    // The sort is stable, so unnumbered records of equal time keep their file order when taking
    // positions.
    std::stable_sort(unnumbered.begin(), unnumbered.end(),
                     [](const wire::WireRecord* a, const wire::WireRecord* b) {
                         return a->seconds < b->seconds;
                     });
    for (wire::WireRecord* r : unnumbered)
        r->position = next++;
    numbered = !unnumbered.empty();
    // Positions are unique by now, so an unstable sort still gives a single order.
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.position < b.position; });
    return next;
}

// The JSON text of users is written with RapidJSON's writer rather than through QJsonObject:
// building a QJsonObject per user cost about half of the emulator's work per stored card. Keys
// come in the sorted order QJsonDocument gives them, so the state file reads as before.
using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void writeKey(JsonWriter& w, const char* key) {
    w.Key(key, static_cast<rapidjson::SizeType>(std::strlen(key)));
}

void writeText(JsonWriter& w, const char* key, const QString& value) {
    writeKey(w, key);
    // RapidJSON is given UTF-8 bytes, so Qt's text is converted first and the byte length is
    // passed explicitly.
    const QByteArray utf8 = value.toUtf8();
    w.String(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()));
}

void writeInt(JsonWriter& w, const char* key, int value) {
    writeKey(w, key);
    w.Int(value);
}

void writeBool(JsonWriter& w, const char* key, bool value) {
    writeKey(w, key);
    w.Bool(value);
}

// One field a change may name alone, with its key and value.
void writeField(JsonWriter& w, const EmulatedUser& u, UserField field) {
    // Whole writes nothing here: it names a change of the entire user, which writeUser() writes
    // instead.
    switch (field) {
    case UserField::Name:
        writeText(w, "name", u.name);
        break;
    case UserField::ExtraInfo:
        writeText(w, "extra_info", u.extraInfo);
        break;
    case UserField::Privilege:
        writeInt(w, "privilege", u.privilege);
        break;
    case UserField::Password:
        writeText(w, "password", u.password);
        break;
    case UserField::Card:
        writeText(w, "card", u.card);
        break;
    case UserField::Whole:
        break;
    }
}

// Keys are written in alphabetical order by hand, so any new field must go at its sorted spot to
// keep the file matching what QJsonDocument would write. The validity times are left out when
// invalid, and userFromJson() reads them back as invalid times again.
void writeUser(JsonWriter& w, const EmulatedUser& u) {
    w.StartObject();
    writeInt(w, "attendance_type", u.attendanceType);
    writeField(w, u, UserField::Card);
    writeInt(w, "department_id", u.departmentId);
    writeBool(w, "enabled", u.enabled);
    writeText(w, "enroll_number", u.enrollNumber);
    writeField(w, u, UserField::ExtraInfo);
    writeKey(w, "fingerprints");
    w.StartObject();
    for (const auto& [slot, data] : u.fingerprints) {
        const char key[2] = {static_cast<char>('0' + slot), '\0'}; // slots 0-9 sort as text
        writeKey(w, key);
        const QByteArray hex = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                                       static_cast<qsizetype>(data.size()))
                                   .toHex();
        w.String(hex.constData(), static_cast<rapidjson::SizeType>(hex.size()));
    }
    w.EndObject();
    writeInt(w, "group_id", u.groupId);
    writeInt(w, "lock_control", u.lockControl);
    writeField(w, u, UserField::Name);
    writeInt(w, "pass_zone", u.passZone);
    writeField(w, u, UserField::Password);
    writeField(w, u, UserField::Privilege);
    if (u.validFrom.isValid())
        writeText(w, "valid_from", u.validFrom.toString(TimeFormat));
    writeBool(w, "valid_period_on", u.validPeriodOn);
    if (u.validTo.isValid())
        writeText(w, "valid_to", u.validTo.toString(TimeFormat));
    w.EndObject();
}

QByteArray userText(const EmulatedUser& u) {
    rapidjson::StringBuffer text;
    JsonWriter w(text);
    writeUser(w, u);
    return QByteArray(text.GetString(), static_cast<qsizetype>(text.GetSize()));
}

// The journal line of a changed user: the whole user, or its number and the one field.
void appendUserLine(QByteArray& lines, const EmulatedUser& u, UserField field) {
    rapidjson::StringBuffer text;
    JsonWriter w(text);
    w.StartObject();
    // Whole yields {"user": {...}}, which applyJournal() uses to replace or append the user. Any
    // other field yields {"user_set": {"enroll_number": ..., field}}, which replay merges into the
    // stored user.
    if (field == UserField::Whole) {
        writeKey(w, "user");
        writeUser(w, u);
    } else {
        writeKey(w, "user_set");
        w.StartObject();
        writeText(w, "enroll_number", u.enrollNumber);
        writeField(w, u, field);
        w.EndObject();
    }
    w.EndObject();
    lines.append(text.GetString(), static_cast<qsizetype>(text.GetSize()));
    // Each line ends in '\n', which replay needs in order to take the line as complete.
    lines += '\n';
}

} // namespace

// Every stored field is compared. appendUsersText() relies on this to tell whether a cached user
// text is still current, so a field left out here would leave stale text in the state file.
bool operator==(const EmulatedUser& a, const EmulatedUser& b) {
    const auto fields = [](const EmulatedUser& u) {
        return std::tie(u.enrollNumber, u.name, u.extraInfo, u.privilege, u.enabled,
                        u.attendanceType, u.departmentId, u.groupId, u.passZone, u.lockControl,
                        u.validPeriodOn, u.validFrom, u.validTo, u.password, u.card,
                        u.fingerprints);
    };
    return fields(a) == fields(b);
}

// There is one bit per fingerprint slot, bit 10 for a password and bit 11 for a card. Fingerprints
// in slots 0 and 3 plus a card give 1 + 8 + 2048 = 2057.
int EmulatedUser::enrollKinds() const {
    int kinds = 0;
    for (const auto& entry : fingerprints)
        kinds |= 1 << entry.first;
    if (!password.isEmpty())
        kinds |= 1 << 10;
    if (!card.isEmpty())
        kinds |= 1 << 11;
    return kinds;
}

// Order matters here. The journal is applied to the parsed object before any field is read. Each
// known key is then taken out with take(), so whatever remains is kept in extra_ and written back
// untouched. A failure sets error_ and returns false, with the fields read so far already
// assigned.
bool TerminalState::load(const QString& path) {
    path_ = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        error_ = QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return false;
    }
    QJsonObject o = doc.object();
    // Changes of a run that ended without folding them (killed) are part of the state.
    QFile journal(journalPath(path));
    const QByteArray journalText =
        journal.open(QIODevice::ReadOnly) ? journal.readAll() : QByteArray();
    applyJournal(o, journalText);
    identity = EmulatedIdentity::fromState(o, path);
    deviceNumber = static_cast<std::uint32_t>(o.take(QStringLiteral("device_number")).toInt(1));
    const QJsonValue pw = o.take(QStringLiteral("password"));
    // A numeric password is turned into text, so 1234 becomes "1234". A missing or non-text value
    // becomes "0".
    password = pw.isDouble() ? QString::number(pw.toInt()) : pw.toString(QStringLiteral("0"));
    const QJsonValue clockValue = o.take(QStringLiteral("clock"));
    // An absent or null clock means the terminal follows the host's clock. A clock that is given
    // must parse as yyyy-MM-dd HH:mm:ss, or loading fails.
    clockFromHost = clockValue.isUndefined() || clockValue.isNull();
    if (!clockFromHost) {
        clock = parseTime(clockValue);
        if (!clock.isValid()) {
            error_ = QStringLiteral("clock \"%1\" is not yyyy-MM-dd HH:mm:ss")
                         .arg(clockValue.toString());
            return false;
        }
    }
    commStatus = o.take(QStringLiteral("comm_status")).toInt();
    bells = fromHex(o.take(QStringLiteral("bells")).toString());
    // Short or missing bell data is zero-padded to 24 bell records, and longer data is kept as is.
    if (bells.size() < static_cast<std::size_t>(24 * BellRecordSize))
        bells.resize(24 * BellRecordSize);
    users.clear();
    for (const QJsonValue v : o.take(QStringLiteral("users")).toArray())
        users.push_back(userFromJson(v.toObject()));
    // This resets the cached record text and time order. The ClearRecords change it queues is
    // discarded by changes_.clear() below.
    clearRecords();
    for (const QJsonValue v : o.take(QStringLiteral("records")).toArray()) {
        const QJsonObject r = v.toObject();
        const std::optional<std::int64_t> time = recordSeconds(r.value(QStringLiteral("time")));
        if (!time)
            continue;
        // A missing, zero or negative position reads as 0, which numberRecords() treats as
        // unnumbered.
        const qint64 position = r.value(QStringLiteral("position")).toInteger();
        records.push_back({*time, r.value(QStringLiteral("enroll_number")).toString(),
                           r.value(QStringLiteral("terminal_number")).toInt(1),
                           r.value(QStringLiteral("state_code")).toInt(),
                           position > 0 ? static_cast<std::uint64_t>(position) : 0});
    }
    const qint64 next = o.take(QStringLiteral("next_position")).toInteger();
    bool numbered = false;
    nextPosition =
        numberRecords(records, next > 0 ? static_cast<std::uint64_t>(next) : 1, numbered);
    faults = o.take(QStringLiteral("faults")).toObject();
    extra_ = o;
    reindexUsers();
    changes_.clear();
    // Both baselines equal the loaded settings, so save() writes no set line and fold() rewrites
    // the file only for list changes.
    journaled_ = written_ = settings();
    // Positions given here are kept in the file at once, so they stay what they are.
    listsChanged_ = !journalText.isEmpty() || numbered || next <= 0;
    // This is true only when there was neither journal text nor a journal file, so fold() skips
    // truncating a file that does not exist.
    journalEmpty_ = journalText.isEmpty() && !journal.exists();
    // fold() writes the state file when listsChanged_ is set and then empties the journal, so
    // after a successful load the state file alone holds the state.
    return fold();
}

TerminalState::~TerminalState() {
    // The journal descriptor stays open across saves and is closed here.
    if (journalFd_ >= 0)
        ::close(journalFd_);
}

// Equality covers every setting that save() may put into a set line.
bool TerminalState::Settings::operator==(const Settings& o) const {
    return std::tie(deviceNumber, password, clockFromHost, clock, commStatus, bells,
                    nextPosition) == std::tie(o.deviceNumber, o.password, o.clockFromHost, o.clock,
                                              o.commStatus, o.bells, o.nextPosition);
}

TerminalState::Settings TerminalState::settings() const {
    return {deviceNumber, password, clockFromHost, clock, commStatus, bells, nextPosition};
}

// Settings are diffed against journaled_, the values as of the last save. Only keys that moved go
// into a single set line, which is written before the queued changes.
bool TerminalState::save() {
    QJsonObject set;
    const Settings now = settings();
    if (!(now == journaled_)) {
        if (now.deviceNumber != journaled_.deviceNumber)
            set.insert(QStringLiteral("device_number"), static_cast<qint64>(deviceNumber));
        if (now.password != journaled_.password)
            set.insert(QStringLiteral("password"), password);
        // The clock is written only while the terminal keeps its own clock, and only if it differs
        // from the journaled one or the host clock was in use.
        if (!clockFromHost && (journaled_.clockFromHost || now.clock != journaled_.clock))
            set.insert(QStringLiteral("clock"), clock.toString(TimeFormat));
        if (now.commStatus != journaled_.commStatus)
            set.insert(QStringLiteral("comm_status"), commStatus);
        if (now.bells != journaled_.bells)
            set.insert(QStringLiteral("bells"), toHex(bells));
        if (now.nextPosition != journaled_.nextPosition)
            set.insert(QStringLiteral("next_position"), static_cast<qint64>(nextPosition));
    }
    QByteArray lines;
    if (!set.isEmpty())
        lines += QJsonDocument(QJsonObject{{QStringLiteral("set"), set}})
                     .toJson(QJsonDocument::Compact) +
                 '\n';
    // Changes go out in the order they were made. A user change writes the user as it stands now,
    // not as it was when queued, so several changes to one user each write its latest values.
    for (const Change& change : changes_) {
        QJsonObject line;
        switch (change.kind) {
        case Change::Kind::User: {
            const EmulatedUser* user = findUser(change.enrollNumber);
            if (!user)
                continue; // removed later; its removal follows
            appendUserLine(lines, *user, change.field);
            continue;
        }
        case Change::Kind::RemoveUser:
            line.insert(QStringLiteral("delete_user"), change.enrollNumber);
            break;
        case Change::Kind::RemoveAllUsers:
            line.insert(QStringLiteral("set"),
                        QJsonObject{{QStringLiteral("users"), QJsonArray()}});
            break;
        case Change::Kind::ClearRecords:
        // Records writes the whole remaining log as one set line. Both kinds carry nextPosition,
        // so replay restores the counter along with the log.
        case Change::Kind::Records: // the records left after a partial clear (rare)
            // With the next position: a state file written before positions had none, and
            // the log's positions must go on after a clear.
            line.insert(
                QStringLiteral("set"),
                QJsonObject{{QStringLiteral("records"), change.kind == Change::Kind::Records
                                                            ? recordsToJson(records)
                                                            : QJsonArray()},
                            {QStringLiteral("next_position"), static_cast<qint64>(nextPosition)}});
            break;
        }
        lines += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    }
    // Once any change has reached the journal the state file is stale, so the next fold() rewrites
    // it.
    listsChanged_ = listsChanged_ || !changes_.empty();
    changes_.clear();
    journaled_ = now;
    // With nothing to write, the journal is not opened or touched.
    return lines.isEmpty() || appendJournal(lines);
}

bool TerminalState::appendJournal(const QByteArray& lines) {
    // The journal is opened on first use and kept open, and O_APPEND puts every write at the
    // current end of the file.
    if (journalFd_ < 0) {
        const QByteArray name = QFile::encodeName(journalPath(path_));
        journalFd_ = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (journalFd_ < 0) {
            error_ =
                QStringLiteral("cannot write %1: %2")
                    .arg(QFile::decodeName(name), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    // journalEmpty_ is cleared before writing, so fold() truncates even after a failed write that
    // left part of a line.
    journalEmpty_ = false;
    // One write per answer: a kill leaves whole lines, or a last part that replay ignores.
    const char* data = lines.constData();
    std::size_t left = static_cast<std::size_t>(lines.size());
    while (left > 0) {
        const ssize_t n = ::write(journalFd_, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is treated as an error rather than retried, so the loop cannot
        // spin.
        if (n <= 0) {
            error_ = QStringLiteral("cannot write %1: %2")
                         .arg(journalPath(path_), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The order is journal first, then the state file, then truncation. At any point between these
// steps, the state file plus the journal together give the current state.
bool TerminalState::fold() {
    if (!save())
        return false;
    // written_ holds the settings as last written to the file, so a settings change alone, without
    // list changes, is enough to rewrite it.
    if (listsChanged_ || !(settings() == written_)) {
        if (!writeStateFile())
            return false;
        listsChanged_ = false;
        written_ = settings();
    }
    if (journalEmpty_)
        return true;
    // Only once the state file holds every change; a journal replayed again changes nothing.
    const QByteArray name = QFile::encodeName(journalPath(path_));
    // A journal file that is already gone counts as emptied.
    if (::truncate(name.constData(), 0) != 0 && errno != ENOENT) {
        error_ = QStringLiteral("cannot empty %1").arg(journalPath(path_));
        return false;
    }
    journalEmpty_ = true;
    return true;
}

bool TerminalState::writeStateFile() {
    // Keys from extra_ (whatever load() did not take) come first, and the known settings overwrite
    // any key of the same name.
    QJsonObject o = extra_;
    o.insert(QStringLiteral("device_number"), static_cast<qint64>(deviceNumber));
    o.insert(QStringLiteral("password"), password);
    if (!clockFromHost)
        o.insert(QStringLiteral("clock"), clock.toString(TimeFormat));
    o.insert(QStringLiteral("comm_status"), commStatus);
    o.insert(QStringLiteral("bells"), toHex(bells));
    o.insert(QStringLiteral("next_position"), static_cast<qint64>(nextPosition));
    if (!faults.isEmpty())
        o.insert(QStringLiteral("faults"), faults);

    // The users and records are spliced in as text kept from earlier saves: a change to one
    // user costs the text of that user, not of the whole terminal.
    if (recordsText_.isEmpty())
        recordsText_ = QJsonDocument(recordsToJson(records)).toJson(QJsonDocument::Compact);
    // One buffer kept between saves: a fresh one of some megabytes costs more in page faults
    // than the copying.
    QByteArray& text = saveText_;
    text.resize(0);
    text += QJsonDocument(o).toJson(QJsonDocument::Compact);
    text.chop(1); // the closing brace; the object is never empty
    text += ",\"users\":";
    appendUsersText(text);
    text += ",\"records\":";
    // recordsChanged() clears this text, so the records are encoded again only after they change.
    text += recordsText_;
    text += '}';
    // The text goes into a new file that then trades places with the state file in one atomic
    // exchange: readers see the old or the new state, never a part. The file the exchange left
    // under the spare name is unlinked, not overwritten, since a reader that opened it as the
    // state file may still be reading it. Not synced to disk: the file serves tests, not a
    // power cut.
    const QByteArray target = QFile::encodeName(path_);
    const QByteArray spare = QFile::encodeName(path_ + QStringLiteral(".new"));
    ::unlink(spare.constData());
    // O_EXCL makes this open fail if a file is still under the spare name. The unlink just before
    // clears any such file, whether it was left by an earlier exchange or an aborted write.
    const int fd = ::open(spare.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error_ = QStringLiteral("cannot write %1: %2")
                     .arg(QFile::decodeName(spare), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const char* data = text.constData();
    std::size_t left = static_cast<std::size_t>(text.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // errno is kept before close(), which may change it.
    const bool written = left == 0;
    const int writeErrno = errno;
    ::close(fd);
    if (!written) {
        error_ =
            QStringLiteral("cannot write %1: %2")
                .arg(QFile::decodeName(spare), QString::fromLocal8Bit(std::strerror(writeErrno)));
        return false;
    }
    // A plain rename where the file system cannot exchange (or the state file is gone).
    if (::renameat2(AT_FDCWD, spare.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) !=
            0 &&
        ::rename(spare.constData(), target.constData()) != 0) {
        error_ = QStringLiteral("cannot replace %1").arg(path_);
        return false;
    }
    // After an exchange, the old state file stays under the spare name until the next write
    // unlinks it before opening the spare.
    return true;
}

// savedUsers_ and savedUserTexts_ run parallel to users by index. After a removal shifts users,
// each later slot is compared against a different user and is made again where they differ.
void TerminalState::appendUsersText(QByteArray& text) {
    // Users are changed in place through findUser() and the list, so a cached text is reused
    // only while the user still equals the copy it was made from.
    savedUsers_.resize(users.size());
    savedUserTexts_.resize(users.size());
    // The size estimate covers the text so far, both brackets, and each user's text plus a comma.
    // The reserve adds the records text and room for the literals that follow, so the appends need
    // no further growth.
    qsizetype size = text.size() + 2;
    for (std::size_t i = 0; i < users.size(); ++i) {
        // An empty text marks a slot not yet filled, since userText() always yields at least an
        // object's braces.
        if (savedUserTexts_[i].isEmpty() || !(savedUsers_[i] == users[i])) {
            savedUsers_[i] = users[i];
            savedUserTexts_[i] = userText(users[i]);
        }
        size += savedUserTexts_[i].size() + 1;
    }
    text.reserve(size + recordsText_.size() + 32);
    text += '[';
    for (std::size_t i = 0; i < savedUserTexts_.size(); ++i) {
        if (i > 0)
            text += ',';
        text += savedUserTexts_[i];
    }
    text += ']';
}

// -1 marks the time order as unknown until recordsInTimeOrder() checks it again.
void TerminalState::recordsChanged() {
    recordsText_.clear();
    byTime_.clear();
    timeOrder_ = -1;
}

void TerminalState::clearRecords() {
    records.clear();
    recordsChanged();
    // The queued change makes save() write a set line with an empty records array.
    changes_.push_back({Change::Kind::ClearRecords, QString()});
}

// Removes the count earliest records, the same ones a whole-log read in time order sends first;
// the kept records stay in their existing order. Example: record times 30, 10, 20, 10 at indexes 0
// to 3 with count 2 give the time order 1, 3, 2, 0. Indexes 1 and 3 go, and the records timed 30
// and 20 remain. A count covering the whole log becomes a full clear.
void TerminalState::removeFirstRecords(std::size_t count) {
    if (count >= records.size()) {
        clearRecords();
        return;
    }
    // The first count of the whole-log read, by time; equal times by position.
    std::vector<std::size_t> order(records.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return records[a].seconds < records[b].seconds;
    });
    std::vector<bool> removed(records.size(), false);
    for (std::size_t i = 0; i < count; ++i)
        removed[order[i]] = true;
    // Compacting in place moves each kept record down once and keeps their relative order.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!removed[i])
            records[kept++] = std::move(records[i]);
    }
    records.resize(kept);
    recordsChanged();
    // A partial removal has no journal form of its own, so the whole remaining log is written as a
    // Records change.
    changes_.push_back({Change::Kind::Records, QString()});
}

void TerminalState::removeThroughPosition(std::uint64_t position) {
    // upper_bound relies on the records being sorted by position and finds the first record past
    // the given one, so every record at or below it goes. Example: with positions 3, 5, 6, 7,
    // position 5 removes 3 and 5.
    const auto end =
        std::upper_bound(records.begin(), records.end(), position,
                         [](std::uint64_t p, const wire::WireRecord& r) { return p < r.position; });
    // Removing everything is recorded as a clear, which journals an empty array instead of the
    // whole log.
    if (end == records.end()) {
        clearRecords();
        return;
    }
    // No record lies at or below the position, so nothing is removed and no change is queued.
    if (end == records.begin())
        return;
    records.erase(records.begin(), end);
    recordsChanged();
    changes_.push_back({Change::Kind::Records, QString()});
}

bool TerminalState::recordsInTimeOrder() {
    // The sortedness check runs once per change of the records, and its result is cached in
    // timeOrder_.
    if (timeOrder_ < 0)
        timeOrder_ = std::is_sorted(records.begin(), records.end(), byTime) ? 1 : 0;
    return timeOrder_ == 1;
}

// Returns the records themselves when they are already in time order. Otherwise it returns a copy
// stable-sorted by time, so equal times keep their position order. The copy is rebuilt whenever
// its size differs, which covers recordsChanged() clearing it.
const std::vector<wire::WireRecord>& TerminalState::recordsByTime() {
    if (recordsInTimeOrder())
        return records;
    if (byTime_.size() != records.size()) {
        byTime_ = records;
        std::stable_sort(byTime_.begin(), byTime_.end(), byTime);
    }
    return byTime_;
}

TerminalInfo TerminalState::info() const {
    // Counts are taken over the current lists on each call. lastPosition is nextPosition - 1, so
    // it is 0 while no record has been numbered.
    TerminalInfo info = identity.info();
    info.clock = now();
    qint64 fingerprints = 0;
    qint64 cards = 0;
    qint64 passwords = 0;
    for (const EmulatedUser& u : users) {
        // Every stored fingerprint slot counts, so one user with three fingers adds 3.
        fingerprints += static_cast<qint64>(u.fingerprints.size());
        cards += u.card.isEmpty() ? 0 : 1;
        passwords += u.password.isEmpty() ? 0 : 1;
    }
    info.users.count = static_cast<qint64>(users.size());
    info.fingerprints.count = fingerprints;
    info.cards.count = cards;
    info.passwords.count = passwords;
    info.records.count = static_cast<qint64>(records.size());
    info.lastPosition = static_cast<qint64>(nextPosition - 1);
    return info;
}

// Maps each enroll number to its index in users. Any erase that shifts entries must call this
// again.
void TerminalState::reindexUsers() {
    userIndex_.clear();
    userIndex_.reserve(static_cast<qsizetype>(users.size()));
    for (std::size_t i = 0; i < users.size(); ++i)
        userIndex_.insert(users[i].enrollNumber, i);
}

EmulatedUser* TerminalState::findUser(const QString& enrollNumber) {
    const auto it = userIndex_.constFind(enrollNumber);
    // The pointer points into the users vector and goes stale when users are added or erased.
    return it == userIndex_.constEnd() ? nullptr : &users[it.value()];
}

EmulatedUser& TerminalState::addUser(const QString& enrollNumber) {
    // The new user's index is the size before push_back. A whole-user change is queued, so save()
    // writes the full user.
    userIndex_.insert(enrollNumber, users.size());
    users.push_back(EmulatedUser{});
    users.back().enrollNumber = enrollNumber;
    changes_.push_back({Change::Kind::User, enrollNumber, UserField::Whole});
    return users.back();
}

bool TerminalState::removeUser(const QString& enrollNumber) {
    const auto it = userIndex_.constFind(enrollNumber);
    if (it == userIndex_.constEnd())
        return false;
    // Erasing shifts every later user down by one, so the whole index is rebuilt.
    users.erase(users.begin() + static_cast<std::ptrdiff_t>(it.value()));
    reindexUsers();
    changes_.push_back({Change::Kind::RemoveUser, enrollNumber});
    return true;
}

void TerminalState::removeAllUsers() {
    users.clear();
    userIndex_.clear();
    // This is journaled as a set line with an empty users array, which replay applies as a
    // replacement of the whole array.
    changes_.push_back({Change::Kind::RemoveAllUsers, QString()});
}

// Only the last queued change is compared. A card change followed by another card change queues
// one entry, while card, name, card queues three user_set lines.
void TerminalState::userChanged(const QString& enrollNumber, UserField field) {
    // A user just added, or the same change just made, is already marked.
    if (!changes_.empty()) {
        const Change& last = changes_.back();
        if (last.kind == Change::Kind::User && last.enrollNumber == enrollNumber &&
            (last.field == UserField::Whole || last.field == field))
            return;
    }
    changes_.push_back({Change::Kind::User, enrollNumber, field});
}

void TerminalState::generateRecords(int count) {
    // A fixed sequence, so that runs and benchmarks can be compared.
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    // Each call advances the fixed seed and returns a value below range, taken from the seed's
    // upper bits.
    const auto next = [&seed](std::uint64_t range) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (seed >> 33) % range;
    };
    const std::int64_t start = wire::wallSeconds(QDateTime(QDate(2023, 1, 2), QTime(0, 0)));
    const int people = 400;
    // Four passes a day per person at working hours, spread over as many days as needed.
    const int perDay = people * 4;
    std::vector<wire::WireRecord> generated;
    generated.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::int64_t day = i / perDay;
        const int pass = static_cast<int>(next(4));
        // Pass 0 to 3 picks the hour 8, 12, 13 or 17, and the record falls at a random second
        // within that hour. Odd passes get state code 1 and even ones 0.
        const std::int64_t hour = (pass == 0 ? 8 : pass == 1 ? 12 : pass == 2 ? 13 : 17);
        const std::int64_t seconds =
            start + day * 86400 + hour * 3600 + static_cast<std::int64_t>(next(3600));
        // Enroll numbers run from "1" to "400", and the position 0 set here is replaced below.
        generated.push_back({seconds, QString::number(1 + next(people)),
                             static_cast<int>(deviceNumber), pass % 2, 0});
    }
    // Made in time order, so they take their positions in it.
    std::stable_sort(generated.begin(), generated.end(), byTime);
    // Positions continue from nextPosition, so generated records follow any already in the log.
    for (wire::WireRecord& r : generated)
        r.position = nextPosition++;
    records.insert(records.end(), generated.begin(), generated.end());
    recordsChanged();
    // No Change is queued, so save() writes no journal line for these records; listsChanged_ makes
    // the next fold() write them into the state file.
    listsChanged_ = true;
}
