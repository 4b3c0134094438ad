#pragma once
// Records as a terminal sends them are not trusted: a field that a record line cannot hold
// would forge or shift lines the attendance software reads. Such records are kept apart,
// whole and escaped, in yedek_selvanor/hatali_kayit.txt, never written into the record files
// and never dropped.

#include <QString>
#include <QStringList>

struct IUserExt;
namespace wire {
struct RecordView;
}

// The longest enrollment number a terminal holds (docs/protocol.md, "Records").
constexpr int MaxEnrollNumberDigits = 18;

// Why the record cannot become a record line (Turkish, for the user); empty when it can.
QString recordFault(const wire::RecordView& record);

// The reason and the record's number, escaped, as a report names the record.
QString faultText(const QString& reason, const wire::RecordView& record);

// The line hatali_kayit.txt keeps for the record: the terminal, the reason and every field,
// escaped so that nothing in it can end the line.
QString faultyRecordLine(const QString& terminal, const QString& reason,
                         const wire::RecordView& record);

// Why a terminal would refuse the user as a whole-user write (no number, fingerprint bits
// without their templates), or why the user must not be written (a number or name that would
// break lines); empty when it can be written.
QString userFault(const IUserExt& user);
