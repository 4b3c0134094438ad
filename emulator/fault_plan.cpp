/*
 * Reads the "faults" object of a state file into a FaultPlan, checking every key and the form of
 * each value. It also answers which operations a fault applies to. Operation lists for refuse,
 * silent, malformed and trickle add to what the plan already holds, while close_on replaces its
 * list.
 */
#include "fault_plan.h"

#include <QJsonArray>

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

// An operation list: one text or an array of texts.
bool names(const QJsonValue& v, QStringList& list) {
    if (v.isString()) {
        // A single text becomes a list of one. names replaces the list it is given, so callers
        // that append pass it an empty one.
        list = {v.toString()};
        return true;
    }
    if (!v.isArray())
        return false;
    list.clear();
    for (const QJsonValue item : v.toArray()) {
        // One non-text item rejects the whole array.
        if (!item.isString())
            return false;
        list.append(item.toString());
    }
    return true;
}

// A whole number from 0 on, as JSON writes one (2.5 or -1 is not one).
template <typename Number> bool count(const QJsonValue& v, Number& number) {
    // A non-number reads as -1 here, so it fails the d < 0 test as well as isDouble. The round
    // trip through qint64 rejects fractions: 2.5 becomes 2, which differs from 2.5.
    const double d = v.toDouble(-1);
    if (!v.isDouble() || d < 0 || d != static_cast<double>(static_cast<qint64>(d)) ||
        d > static_cast<double>(std::numeric_limits<Number>::max()))
        return false;
    number = static_cast<Number>(d);
    return true;
}

// Bytes given as a text of hex digits, two a byte ("180d05").
bool hexBytes(const QJsonValue& v, QByteArray& bytes) {
    const QByteArray hex = v.toString().toLatin1();
    // An odd length or any non-hex character fails, so "18d" and "1g" are refused while "180d05"
    // gives three bytes.
    if (!v.isString() || hex.size() % 2 != 0 ||
        !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(uchar(c)) != 0; }))
        return false;
    bytes = QByteArray::fromHex(hex);
    return true;
}

} // namespace

bool FaultPlan::readJson(const QJsonObject& faults, QString& error) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        const QString& key = it.key();
        const QJsonValue value = it.value();
        QStringList list;
        bool ok = true;
        if (key == QLatin1String("refuse") || key == QLatin1String("silent") ||
            key == QLatin1String("malformed") || key == QLatin1String("trickle")) {
            ok = names(value, list);
            QStringList& into = key == QLatin1String("refuse")    ? refuse
                                : key == QLatin1String("silent")  ? silent
                                : key == QLatin1String("trickle") ? trickle
                                                                  : malformed;
            into += list;
        } else if (key == QLatin1String("close_on")) {
            ok = names(value, closeOn);
        } else if (key == QLatin1String("close_after_bytes")) {
            ok = count(value, closeAfterBytes);
        } else if (key == QLatin1String("delay_ms")) {
            ok = count(value, delayMs);
        } else if (key == QLatin1String("trickle_ms")) {
            ok = count(value, trickleMs);
        } else if (key == QLatin1String("clock_answer")) {
            ok = hexBytes(value, clockAnswer);
        } else if (key == QLatin1String("info_answer")) {
            ok = hexBytes(value, infoAnswer);
        } else if (key == QLatin1String("info_answer_bytes")) {
            ok = count(value, infoAnswerBytes);
        } else if (key == QLatin1String("every_date")) {
            // everyDate is assigned even when the value is not a bool, but a false ok then ends
            // reading with an error.
            ok = value.isBool();
            everyDate = value.toBool();
        } else {
            error = QStringLiteral("faults: no fault is called \"%1\"").arg(key);
            return false;
        }
        if (!ok) {
            error = QStringLiteral("faults: \"%1\" has a value of the wrong form").arg(key);
            return false;
        }
    }
    return true;
}

bool FaultPlan::namesOperations() const {
    // A close_after_bytes from 0 on counts, because the cut applies to the operations closeOn
    // names.
    return !refuse.isEmpty() || !silent.isEmpty() || !malformed.isEmpty() || !trickle.isEmpty() ||
           closeAfterBytes >= 0;
}

bool FaultPlan::matches(const QStringList& entries, const QString& operation) {
    for (const QString& e : entries) {
        // The colon keeps "set_user_data:7" from matching "set_user_data:70" while still matching
        // "set_user_data:7:4".
        if (e == QLatin1String("*") || e == operation || operation.startsWith(e + QLatin1Char(':')))
            return true;
    }
    return false;
}
