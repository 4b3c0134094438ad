/*
 * Checks terminals and works out how each one stands. StatusCheck::run asks every row through
 * ReadAhead, each on a session of its own or on the open one when that belongs to the row, and
 * returns the facts in list order. check opens a link, asks once for information and closes only
 * what it opened. assessStatus joins those facts with TerminalBooks into waiting records, warnings
 * and a state. statusLine, statusJson and factsJson render the result, factsFromJson reads back
 * what factsJson wrote, and contentKinds sets the order of every per-kind loop.
 */
#include "terminal_status.h"

#include "read_ahead.h"
#include "terminal_report.h"
#include "text_escape.h"
#include "wire_codec.h"

#include <QJsonArray>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// An information answer is a few hundred bytes (wire::MaxInfoAnswer at most): whatever keeps a
// status check's link alive must bring it within one window of waiting, so a terminal that
// trickles its answers holds the check no longer than that.
constexpr int InfoWindowMs = 10000;
// Passed with InfoWindowMs to setAnswerPace only on links check opens itself; a shared open link
// keeps its own pace.
constexpr int InfoAnswerRate = 500;

// Day-first date with seconds, used for the last collection in statusLine.
const QString TimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

QJsonValue text(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

// An empty string becomes JSON null, so an empty cause or identity prints as null; factsFromJson
// reads null back as an empty string.
QJsonValue text(const QString& value) {
    return value.isEmpty() ? QJsonValue() : QJsonValue(value);
}

QJsonValue number(const std::optional<qint64>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonValue time(const QDateTime& value) {
    return value.isValid() ? QJsonValue(value.toString(Qt::ISODate)) : QJsonValue();
}

std::optional<QString> textOf(const QJsonValue& v) {
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// Any non-number, including null or a missing key, gives nullopt, so an unknown value never turns
// into 0.
std::optional<qint64> numberOf(const QJsonValue& v) {
    return v.isDouble() ? std::optional<qint64>(v.toInteger()) : std::nullopt;
}

QString orUnknown(const std::optional<QString>& value) {
    return value.value_or(QStringLiteral("?"));
}

// Only zero and positive values get a sign added, since negatives already carry one: 35 gives
// "+35", 0 gives "+0", -7 gives "-7".
QString signedSeconds(qint64 seconds) {
    return (seconds >= 0 ? QStringLiteral("+") : QString()) + QString::number(seconds);
}

// Needs an information answer with a last position. The result is that position minus Log.db's
// delivered position, floored at 0 and capped by the record count told; for example, last position
// 150, delivered 100 and 45 records give 50, capped to 45.
std::optional<qint64> waitingRecords(const TerminalFacts& facts, const TerminalBooks& books) {
    const TerminalInfo& info = facts.info;
    if (!facts.informed || !info.lastPosition)
        return std::nullopt;
    // Facts older than a collection may name a position below what it delivered.
    const auto last = static_cast<std::uint64_t>(*info.lastPosition);
    const auto waiting = static_cast<qint64>(last > books.delivered ? last - books.delivered : 0);
    // Without a told record count, the difference stands uncapped.
    return info.records.count ? std::min(waiting, *info.records.count) : waiting;
}

} // namespace

QString usageText(const TerminalInfo::Usage& u) {
    // Without a count the text is "?", even when the capacity is known.
    if (!u.count)
        return QStringLiteral("?");
    return QString::number(*u.count) + QLatin1Char('/') +
           (u.capacity ? QString::number(*u.capacity) : QStringLiteral("?"));
}

QString clockText(const std::optional<qint64>& clockAhead) {
    return clockAhead ? signedSeconds(*clockAhead) + QStringLiteral(" sn") : QStringLiteral("?");
}

std::optional<QString> knownSerial(const TerminalStatus& s) {
    if (s.facts.info.serial)
        return s.facts.info.serial;
    // An identity that starts with '#' is not offered as a serial number.
    if (!s.books.identity.isEmpty() && !s.books.identity.startsWith(QLatin1Char('#')))
        return s.books.identity;
    return std::nullopt;
}

const QList<ContentKind>& contentKinds() {
    // Built once on first call. This order is the order of the warnings, the status line contents,
    // the JSON keys and the metric samples.
    static const QList<ContentKind> kinds = {
        {"users", QStringLiteral("kullanıcı"), QStringLiteral("kullanıcılar"),
         &TerminalInfo::users},
        {"fingerprints", QStringLiteral("parmak izi"), QStringLiteral("parmak izleri"),
         &TerminalInfo::fingerprints},
        {"cards", QStringLiteral("kart"), QStringLiteral("kartlar"), &TerminalInfo::cards},
        {"passwords", QStringLiteral("şifre"), QStringLiteral("şifreler"),
         &TerminalInfo::passwords},
        {"records", QStringLiteral("kayıt"), QStringLiteral("kayıtlar"), &TerminalInfo::records},
    };
    return kinds;
}

QString stateWord(StatusState state) {
    switch (state) {
    case StatusState::Ok:
        return QStringLiteral("tamam");
    case StatusState::Warning:
        return QStringLiteral("uyarı");
    case StatusState::Error:
        // Error falls through to the same "hata" that any value outside the three gets.
        break;
    }
    return QStringLiteral("hata");
}

TerminalStatus assessStatus(const TerminalFacts& facts, const TerminalBooks& books,
                            const QDateTime& now) {
    TerminalStatus s;
    s.facts = facts;
    s.books = books;
    s.waiting = waitingRecords(facts, books);
    QStringList& w = s.warnings;
    // An unreachable row gets one warning, its cause or "Terminal denetlenmedi" when there is
    // none. The content and clock checks are skipped, since nothing was told.
    if (!facts.reachable) {
        w << (facts.cause.isEmpty() ? QStringLiteral("Terminal denetlenmedi") : facts.cause);
    } else if (!facts.informed) {
        w << QStringLiteral("Terminal bilgisi alınamadı: ") + facts.infoProblem;
    } else {
        for (const ContentKind& kind : contentKinds()) {
            const TerminalInfo::Usage& u = facts.info.*kind.usage;
            // The comparison is done in integers, without rounding: 2700 of 3000 gives 270000
            // against 270000, so no warning; 2701 warns, and the shown share truncates 90.03 to
            // 90.
            if (u.count && u.capacity && *u.count * 100 > *u.capacity * status_limits::FullPercent)
                w << QStringLiteral("%1 %%2 dolu (%3)")
                         .arg(kind.plural)
                         .arg(*u.count * 100 / *u.capacity)
                         .arg(usageText(u));
        }
        // A clock that could not be read is itself a warning. Otherwise only a difference strictly
        // above ClockSeconds warns, in either direction: 120 passes, while -121 warns.
        if (!facts.clockAhead)
            w << QStringLiteral("saat okunamadı");
        else if (std::abs(*facts.clockAhead) > status_limits::ClockSeconds)
            w << QStringLiteral("saat farkı %1 sn").arg(signedSeconds(*facts.clockAhead));
    }
    // The collection warnings come from Log.db and apply even to unreachable rows; an age of
    // exactly CollectionAge seconds does not warn.
    if (!books.lastCollection.isValid())
        w << QStringLiteral("hiç aktarılmadı");
    else if (books.lastCollection.secsTo(now) > status_limits::CollectionAge)
        w << QStringLiteral("24 saatten uzun süredir aktarılmadı");
    if (books.failedRuns == 1)
        w << QStringLiteral("son aktarım başarısız");
    else if (books.failedRuns > 1)
        w << QStringLiteral("son %1 aktarım başarısız").arg(books.failedRuns);
    // Unreachable is always Error. Otherwise any warning, including a collection or information
    // one, makes the state Warning.
    s.state = !facts.reachable ? StatusState::Error
              : w.isEmpty()    ? StatusState::Ok
                               : StatusState::Warning;
    return s;
}

QString statusLine(const TerminalStatus& s) {
    const TerminalFacts& f = s.facts;
    // With an empty address, the address and its space are both left out.
    QString line = f.name + (f.address.isEmpty() ? QString() : QLatin1Char(' ') + f.address) +
                   QStringLiteral(": ") + stateWord(s.state);
    if (!s.warnings.isEmpty())
        line += QStringLiteral(" (") + s.warnings.join(QStringLiteral("; ")) + QLatin1Char(')');
    // The serial is shown even without an information answer, falling back to Log.db's identity.
    line += QStringLiteral("; seri ") + orUnknown(knownSerial(s));
    // Model, contents and clock appear only after an information answer; otherwise the line goes
    // straight on to the collection and the waiting records.
    if (f.informed) {
        line += QStringLiteral(", model %1, yazılım %2")
                    .arg(orUnknown(f.info.model), orUnknown(f.info.firmware));
        QStringList contents;
        for (const ContentKind& kind : contentKinds())
            contents << kind.name + QLatin1Char(' ') + usageText(f.info.*kind.usage);
        line += QStringLiteral("; ") + contents.join(QStringLiteral(", "));
        line += QStringLiteral("; saat farkı ") + clockText(f.clockAhead);
    }
    line += s.books.lastCollection.isValid() ? QStringLiteral("; son aktarım %1 (%2 satır)")
                                                   .arg(s.books.lastCollection.toString(TimeFormat))
                                                   .arg(s.books.lastLines)
                                             : QStringLiteral("; son aktarım yok");
    line +=
        QStringLiteral("; bekleyen ") +
        (s.waiting ? QString::number(*s.waiting) + QStringLiteral(" kayıt") : QStringLiteral("?"));
    // Escaping the finished line covers names, causes and text the terminal told.
    return escapeControlCharacters(line);
}

QJsonObject factsJson(const TerminalFacts& f) {
    QJsonObject o{{QStringLiteral("id"), f.rowId},
                  {QStringLiteral("name"), f.name},
                  {QStringLiteral("address"), f.address},
                  {QStringLiteral("checked"), time(f.checked)},
                  {QStringLiteral("reachable"), f.reachable},
                  {QStringLiteral("cause"), text(f.cause)},
                  {QStringLiteral("informed"), f.informed},
                  {QStringLiteral("information_problem"), text(f.infoProblem)},
                  {QStringLiteral("serial"), text(f.info.serial)},
                  {QStringLiteral("model"), text(f.info.model)},
                  {QStringLiteral("firmware"), text(f.info.firmware)},
                  {QStringLiteral("clock"), time(f.info.clock.value_or(QDateTime()))},
                  {QStringLiteral("clock_difference_seconds"), number(f.clockAhead)},
                  {QStringLiteral("last_position"), number(f.info.lastPosition)}};
    // Each content kind becomes a nested object under its key, with count and capacity set to null
    // when they are unknown.
    for (const ContentKind& kind : contentKinds()) {
        const TerminalInfo::Usage& u = f.info.*kind.usage;
        o.insert(QLatin1String(kind.key),
                 QJsonObject{{QStringLiteral("count"), number(u.count)},
                             {QStringLiteral("capacity"), number(u.capacity)}});
    }
    return o;
}

TerminalFacts factsFromJson(const QJsonObject& o) {
    TerminalFacts f;
    f.rowId = o.value(QLatin1String("id")).toString();
    f.name = o.value(QLatin1String("name")).toString();
    f.address = o.value(QLatin1String("address")).toString();
    // A missing or unparsable time gives an invalid QDateTime.
    f.checked = QDateTime::fromString(o.value(QLatin1String("checked")).toString(), Qt::ISODate);
    f.reachable = o.value(QLatin1String("reachable")).toBool();
    f.cause = o.value(QLatin1String("cause")).toString();
    f.informed = o.value(QLatin1String("informed")).toBool();
    f.infoProblem = o.value(QLatin1String("information_problem")).toString();
    f.info.serial = textOf(o.value(QLatin1String("serial")));
    f.info.model = textOf(o.value(QLatin1String("model")));
    f.info.firmware = textOf(o.value(QLatin1String("firmware")));
    const QDateTime clock =
        QDateTime::fromString(o.value(QLatin1String("clock")).toString(), Qt::ISODate);
    // The clock is set only when it parses, so null stays nullopt.
    if (clock.isValid())
        f.info.clock = clock;
    f.clockAhead = numberOf(o.value(QLatin1String("clock_difference_seconds")));
    f.info.lastPosition = numberOf(o.value(QLatin1String("last_position")));
    for (const ContentKind& kind : contentKinds()) {
        // A missing kind gives an empty object, so both of its values stay unknown.
        const QJsonObject u = o.value(QLatin1String(kind.key)).toObject();
        (f.info.*kind.usage).count = numberOf(u.value(QLatin1String("count")));
        (f.info.*kind.usage).capacity = numberOf(u.value(QLatin1String("capacity")));
    }
    return f;
}

QJsonObject statusJson(const TerminalStatus& s) {
    QJsonObject o = factsJson(s.facts);
    o.insert(QStringLiteral("identity"), text(s.books.identity));
    o.insert(QStringLiteral("last_collection"), time(s.books.lastCollection));
    o.insert(QStringLiteral("last_collection_lines"),
             s.books.lastCollection.isValid() ? QJsonValue(s.books.lastLines) : QJsonValue());
    o.insert(QStringLiteral("failed_collections"), s.books.failedRuns);
    o.insert(QStringLiteral("waiting_records"), number(s.waiting));
    o.insert(QStringLiteral("state"), stateWord(s.state));
    o.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(s.warnings));
    return o;
}

TerminalFacts StatusCheck::check(const TerminalRecord& row, DeviceSession& session) {
    TerminalFacts f;
    f.rowId = row.id;
    f.name = row.name;
    f.checked = QDateTime::currentDateTime();
    // shared: the given session is already open on this very row, so it is neither paced, opened
    // nor closed here.
    const bool shared = session.isOpen() && session.terminalId() == row.id;
    try {
        // Inside the try, and before opening, so the facts carry the address even when opening
        // fails.
        f.address = TerminalReport::start(row).address;
        if (!shared) {
            session.setAnswerPace(InfoAnswerRate, InfoWindowMs);
            if (!OpenSession(session, row)) {
                f.cause = openFailureCause(session);
                // Returns with reachable false and the session's own failure cause.
                return f;
            }
        }
        TerminalInfo info;
        // reachable is set once the request returns, whether it was refused or not: a refusal
        // still means the terminal answered, and it is recorded as infoProblem.
        const bool answered = attendanceTerminal(session)->terminalInfo(info);
        TerminalReport clock;
        // Taken right after the answer, so clockAhead compares two readings made close together.
        clock.computerClock = QDateTime::currentDateTime();
        f.reachable = true;
        if (answered) {
            f.informed = true;
            f.info = info;
            clock.clock = info.clock;
            f.clockAhead = clock.clockAhead();
        } else {
            f.infoProblem = QStringLiteral("Terminal bilgi isteğini reddetti");
        }
    } catch (const DeviceError& e) {
        // An answer that is not an information answer comes from a terminal that is there.
        const bool answered =
            e.kind() == DeviceError::Kind::Protocol || e.kind() == DeviceError::Kind::DataFormat;
        // Protocol and data format errors mean the terminal answered: it counts as reachable, with
        // the error as infoProblem. Any other device error makes it unreachable, with the error as
        // the cause.
        f.reachable = answered;
        (answered ? f.infoProblem : f.cause) = e.userText();
    } catch (const std::exception& e) {
        // Any other exception leaves the row unreachable, with the cause from failureCause.
        f.cause = failureCause(e);
    }
    // The catches do not return, so a link opened here is closed after an error too.
    if (!shared)
        session.CloseSession();
    return f;
}

QList<TerminalFacts>
StatusCheck::run(const QList<TerminalRecord>& rows,
                 const std::function<void(int index, const TerminalFacts& facts)>& checked) {
    const int count = static_cast<int>(rows.size());
    std::vector<TerminalFacts> facts(static_cast<std::size_t>(count));
    // Every row may be asked at once: a check holds no records, only a link.
    ReadAhead ahead(count, std::max(1, std::min(workers_, count)), count, [&](int index) {
        const TerminalRecord& row = rows.at(index);
        TerminalFacts& found = facts[static_cast<std::size_t>(index)];
        // The open session serves only its own row; every other row gets a session local to its
        // task.
        if (openSession_ && openSession_->isOpen() && openSession_->terminalId() == row.id) {
            found = check(row, *openSession_);
        } else {
            DeviceSession session;
            found = check(row, session);
        }
    });
    QList<TerminalFacts> result;
    for (int i = 0; i < count; ++i) {
        // waitFor(i) blocks until row i is done, so checked fires in list order even when later
        // rows finish first; a slow row holds back the reporting of those after it.
        ahead.waitFor(i);
        result.append(facts[static_cast<std::size_t>(i)]);
        if (checked)
            checked(i, result.last());
    }
    return result;
}
