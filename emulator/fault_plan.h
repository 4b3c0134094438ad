#pragma once
// Faults the emulated terminal can be told to show, from the state file's "faults" object
// and the command line (docs/emulator.md).

#include <QJsonObject>
#include <QStringList>

struct FaultPlan {
    QStringList refuse;                       // operations answered with a refusal
    QStringList silent;                       // operations never answered
    QStringList malformed;                    // operations answered with a damaged frame
    QStringList closeOn{QStringLiteral("*")}; // operations whose answer is cut
    qint64 closeAfterBytes = -1; // cut the answer after this many bytes, then close the link
    int delayMs = 0;             // wait before every answer
    bool everyDate = false;      // the records read answers every record, whatever the dates
    QStringList trickle;         // operations whose answer is sent one byte at a time
    int trickleMs = 100;         // the wait before each byte of such an answer
    // The clock read answers these bytes instead of the clock (a terminal with a broken clock:
    // a wrong length, month 13, hour 25); empty: the clock.
    QByteArray clockAnswer;
    // The information request (get_device_data:20) answers these bytes instead (a terminal
    // telling absurd counts, a capacity of 0, a serial with control characters); empty: its own.
    QByteArray infoAnswer;
    // The information answer announces this many bytes and sends its first piece only (a
    // terminal about to send far too much); 0: as it is.
    qint64 infoAnswerBytes = 0;

    // The forms (docs/emulator.md, "Faults"): an operation list is one text or an array of
    // texts, close_after_bytes, delay_ms and trickle_ms whole numbers from 0 on, every_date
    // true or false. Any other form, or a key of no fault, is an error: a fault misspelt would
    // quietly test nothing. false with error set.
    bool readJson(const QJsonObject& faults, QString& error);
    // Whether any fault is tied to an operation, so that answers must be named at all: naming
    // one decodes the request a second time.
    bool namesOperations() const;
    // "*" matches every operation; "set_user_data:7" also matches "set_user_data:7:4".
    static bool matches(const QStringList& entries, const QString& operation);
};
