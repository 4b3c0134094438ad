#pragma once
// The attendance record line, in the two formats the attendance software reads: the normal
// blank-separated line and the comma-separated Dorvak line. Pure: no I/O.

#include "text_formats.h"

#include "wire_codec.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

struct IRecordExt;

// The formats every download and collection writes its lines with: no thousands separator,
// "." for decimals and dates, ":" for times, "HH:nn" / "HH:nn:ss", "dd.mm.yyyy".
TextFormats recordTextFormats();
// Sets them as the process-wide formats, where they stay in force after the work: the window
// does so before a download starts, on its own thread.
void applyRecordTextFormats();

class RecordLineFormatter {
public:
    enum class Format { Normal, Dorvak };

    // ip ends every normal line; blanksBeforeIp is 1 for a single download and 2 for the
    // collection from all terminals. formats is copied, so later changes do not affect lines.
    RecordLineFormatter(Format format, const QString& ip, int blanksBeforeIp,
                        const TextFormats& formats);

    // Appends the record's line, as UTF-8, and CR LF. Lines are built straight into the
    // buffer the record files share: no string and no date per record.
    void appendLine(QByteArray& out, const wire::RecordView& record) const;
    // The line alone (no CR LF).
    QString line(const IRecordExt& record) const;

private:
    Format format_;
    QByteArray ipSuffix_; // the blanks and the address
    QByteArray dateSeparator_;
    QByteArray timeSeparator_;
};
