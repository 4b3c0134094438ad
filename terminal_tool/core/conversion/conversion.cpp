/*
 * Turns a terminal's export file into record lines appended to veri.txt in the program folder.
 * convertExportFile reads the file into a Sheet through readExport. exportLines then walks every
 * row after the title: exportCellText turns each needed cell into text, and exportRecordLine
 * checks those texts and joins them into one line. Only when every row has passed are the lines
 * appended to veri.txt under its lock. The hand-made parsers digitsAt, dateAt and timeAt serve
 * both the cell texts and the line check, so the formats passed in must print a date-time cell as
 * dd.mm.yyyy hh:nn:ss, or such rows fail the check.
 */
#include "conversion.h"

#include "byte_vector.h"
#include "conversion_error.h"
#include "csv_export.h"
#include "record_files.h"
#include "record_line.h"
#include "text_escape.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

// Columns taken by position, counted from 1.
constexpr int FieldColumn = 2;
constexpr int UserColumn = 3;
// Column 9 is the highest column read, so it is also the fewest columns exportLines accepts.
constexpr int DateTimeColumn = 9;

// Only the workbook path uses this name; a .csv export is read without it.
const QString SheetName = QStringLiteral("Sayfa1");

// Marked noreturn so the checks in exportRecordLine need no else branches; the message starts with
// "Satır" and the row number.
[[noreturn]] void badRow(int sheetRow, const QString& text) {
    throw ConversionError(ConversionError::Kind::BadSheet,
                          QStringLiteral("Satır %1: %2").arg(sheetRow).arg(text));
}

// The number written with count digits at pos of text, or -1 (never a valid year, month or
// day for the callers: each checks it). Hand-made: Qt's pattern parsing costs more than the
// rest of a row's conversion together.
int digitsAt(QStringView text, int pos, int count) {
    // This bounds check also catches a negative pos.
    if (pos < 0 || pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = pos; i < pos + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        // Example: digitsAt("05.03.2011", 6, 4) reads 2, 0, 1, 1 and gives 2011.
        value = value * 10 + (c - u'0');
    }
    return value;
}

// text at pos in the form given by the separators: "dd.mm.yyyy" or "yyyy-mm-dd".
QDate dateAt(QStringView text, int pos, bool dayFirst) {
    const QChar separator = dayFirst ? QLatin1Char('.') : QLatin1Char('-');
    // first is the offset of the first separator. In "05.03.2011" the separators are at 2 and 5,
    // the year at 6, the month at 3 and the day at 0. In "2011-03-05" the separators are at 4 and
    // 7, the month at 5 and the day at 8.
    const int first = dayFirst ? 2 : 4;
    // Checking the length first keeps both separator reads inside the text.
    if (pos + 10 > text.size() || text[pos + first] != separator ||
        text[pos + first + 3] != separator)
        return QDate();
    const int year = dayFirst ? digitsAt(text, pos + 6, 4) : digitsAt(text, pos, 4);
    const int month = digitsAt(text, pos + first + 1, 2);
    const int day = dayFirst ? digitsAt(text, pos, 2) : digitsAt(text, pos + 8, 2);
    // QDate takes years before 1 AD as valid, so -1 (no digits) must be refused here.
    if (year < 1 || month < 1 || day < 1)
        return QDate();
    // isValid refuses dates such as 31.02.2011, which give a null QDate.
    return QDate::isValid(year, month, day) ? QDate(year, month, day) : QDate();
}

// "hh:nn:ss" at pos of text.
QTime timeAt(QStringView text, int pos) {
    // The same bounds rule applies to the eight characters of a time.
    if (pos + 8 > text.size() || text[pos + 2] != QLatin1Char(':') ||
        text[pos + 5] != QLatin1Char(':'))
        return QTime();
    const int hour = digitsAt(text, pos, 2);
    const int minute = digitsAt(text, pos + 3, 2);
    const int second = digitsAt(text, pos + 6, 2);
    // isValid refuses an hour of 24, and -1 from a non-digit, so both give a null QTime.
    return QTime::isValid(hour, minute, second) ? QTime(hour, minute, second) : QTime();
}

// Any cell that is not Empty keeps the row, even a Text cell whose text is blank.
bool isBlankRow(const Sheet& sheet, int row) {
    for (int column = 0; column < sheet.columns(); ++column) {
        if (sheet.cell(row, column).kind != SheetCell::Kind::Empty)
            return false;
    }
    return true;
}

// The terminal's comma-separated export is read as it is; anything else goes to the
// workbook reader, which says what is wrong with a file that is no workbook.
Sheet readExport(const QString& path, const WorkbookReaderOptions& options) {
    // The suffix is compared without case, so "KAYIT.CSV" is also read as the terminal's export.
    if (QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return readCsvExport(path);
    return readWorkbookSheet(path, SheetName, options);
}

} // namespace

void applyConversionTextFormats(TextFormats& formats) {
    // A null QChar means no thousands separator is written.
    formats.thousandSeparator = QChar();
    formats.decimalSeparator = QLatin1Char('.');
    formats.dateSeparator = QLatin1Char('.');
    formats.timeSeparator = QLatin1Char(':');
    formats.shortDateFormat = QStringLiteral("dd.mm.yyyy");
    formats.longDateFormat = QStringLiteral("dddd, dd mmmm yyyy");
}

QString chooseExportFile(Prompt& prompt, const QString& programFolder) {
    return prompt.openFileName(programFolder, QString());
}

QString exportCellText(const SheetCell& cell, const TextFormats& formats) {
    switch (cell.kind) {
    case SheetCell::Kind::Empty:
        return QString();
    case SheetCell::Kind::Number: {
        // The C locale with fixed notation and shortest digits gives 123.0 as "123" and 1.5 as
        // "1.5"; the "." is then replaced by the decimal separator.
        QString text =
            QLocale::c().toString(cell.value.toDouble(), 'f', QLocale::FloatingPointShortest);
        return text.replace(QLatin1Char('.'), formats.decimalSeparator);
    }
    case SheetCell::Kind::DateTime: {
        // The value is expected as "yyyy-mm-dd hh:nn:ss": 19 characters with a blank at 10.
        // Anything else comes back unchanged and is left to the line check. "2011-03-05 08:30:00"
        // becomes the short date "05.03.2011", a blank and the time in the long time format.
        const QDate date = dateAt(cell.value, 0, false);
        const QTime time = timeAt(cell.value, 11);
        if (cell.value.size() != 19 || cell.value[10] != QLatin1Char(' ') || !date.isValid() ||
            !time.isValid())
            return cell.value;
        return formatDateTime(formats.shortDateFormat + QLatin1Char(' ') + formats.longTimeFormat,
                              QDateTime(date, time), formats);
    }
    case SheetCell::Kind::Date: {
        const QDate date = dateAt(cell.value, 0, false);
        if (cell.value.size() != 10 || !date.isValid())
            return cell.value;
        return formatDateTime(formats.shortDateFormat, QDateTime(date, QTime(0, 0)), formats);
    }
    case SheetCell::Kind::Time: {
        const QTime time = timeAt(cell.value, 0);
        if (cell.value.size() != 8 || !time.isValid())
            return cell.value;
        // The fixed date only carries the time into formatDateTime; the long time format prints
        // only the time.
        return formatDateTime(formats.longTimeFormat, QDateTime(QDate(1899, 12, 30), time),
                              formats);
    }
    // Integer and text cells come back exactly as read.
    case SheetCell::Kind::Integer:
    case SheetCell::Kind::Text:
        break;
    }
    return cell.value;
}

QString exportRecordLine(const QString& field, const QString& user, const QString& dateTime,
                         int sheetRow) {
    // The checks run in this order, so a row with several faults is reported by the first one:
    // user number, then field, then date-time.
    if (user.isEmpty())
        badRow(sheetRow, QStringLiteral("%1. sütunda sicil numarası yok.").arg(UserColumn));
    if (!isOneField(user))
        badRow(sheetRow, QStringLiteral("%1. sütundaki sicil numarası \"%2\" boşluk ya da "
                                        "denetim karakteri içeriyor.")
                             .arg(UserColumn)
                             .arg(escapeControlCharacters(user)));
    if (!isOneField(field))
        badRow(sheetRow, QStringLiteral("%1. sütundaki değer \"%2\" boşluk ya da denetim "
                                        "karakteri içeriyor.")
                             .arg(FieldColumn)
                             .arg(escapeControlCharacters(field)));
    if (dateTime.trimmed().isEmpty())
        badRow(sheetRow, QStringLiteral("%1. sütunda tarih-saat yok.").arg(DateTimeColumn));
    // Characters 1 to 10 are the date, 12 to 19 the time; only blanks may follow.
    const QString date = dateTime.left(10);
    const QString time = dateTime.mid(11, 8);
    // Only the day-first form is parsed, so a raw "2011-03-05 08:30:00" left unformatted by
    // exportCellText is refused. Blanks after character 19 are allowed.
    if (!dateAt(dateTime, 0, true).isValid() || dateTime.size() < 19 ||
        dateTime[10] != QLatin1Char(' ') || !timeAt(dateTime, 11).isValid() ||
        !dateTime.mid(19).trimmed().isEmpty())
        badRow(sheetRow, QStringLiteral("%1. sütundaki tarih-saat \"%2\" geçerli değil; "
                                        "gg.aa.yyyy ss:dd:ss biçiminde olmalı (örnek: "
                                        "05.03.2011 08:30:00).")
                             .arg(DateTimeColumn)
                             .arg(escapeControlCharacters(dateTime)));
    // Example: user "123", field "1" and "05.03.2011 08:30:00" give "00123 05.03.2011 08:30:00
    // 01".
    return PadLeftZeros(user, 5) + QLatin1Char(' ') + date + QLatin1Char(' ') + time +
           QLatin1Char(' ') + PadLeftZeros(field, 2);
}

QStringList exportLines(const Sheet& sheet, const TextFormats& formats, LineSink& memo,
                        Progress& progress) {
    // The check happens before any row is read, so a narrow sheet adds nothing to memo.
    if (sheet.columns() < DateTimeColumn)
        throw ConversionError(ConversionError::Kind::BadSheet,
                              QStringLiteral("Sayfada en az %1 sütun olmalı; bu sayfada %2 "
                                             "sütun var.")
                                  .arg(DateTimeColumn)
                                  .arg(sheet.columns()));
    // total leaves out the title row; qMax keeps it at 0 for a sheet with no rows.
    const int total = qMax(0, sheet.rows() - 1);
    progress.step(0, total);
    QStringList lines;
    lines.reserve(total);
    // Row 0 is the title. Row index r is sheet row r + 1 in the error messages.
    for (int row = 1; row < sheet.rows(); ++row) {
        if (!isBlankRow(sheet, row)) {
            auto text = [&](int column) {
                // Columns are counted from 1, while the sheet's cells are indexed from 0.
                return exportCellText(sheet.cell(row, column - 1), formats);
            };
            const QString line = exportRecordLine(text(FieldColumn), text(UserColumn),
                                                  text(DateTimeColumn), row + 1);
            // Lines reach memo as they are built, so a failure on a later row leaves the earlier
            // lines in memo but writes nothing to veri.txt.
            memo.addLine(line);
            lines.append(line);
        }
        // Blank rows also advance the bar, so it ends at total.
        progress.step(row, total);
    }
    return lines;
}

std::optional<int> convertExportFile(const QString& programFolder, const QString& path,
                                     const TextFormats& formats, Prompt& prompt, LineSink& memo,
                                     Progress& progress,
                                     const WorkbookReaderOptions& readerOptions) {
    // Opening a large workbook takes seconds and cannot be counted: the bar just shows work.
    progress.step(0, 0);
    Sheet sheet;
    try {
        sheet = readExport(path, readerOptions);
    } catch (const ConversionError& e) {
        progress.step(0, 1); // the bar stands still again
        if (e.kind() == ConversionError::Kind::CannotOpen)
            prompt.message(QStringLiteral("Hata....Excele bağlanamadı..."));
        prompt.error(e.text());
        return std::nullopt;
    }

    // memo is cleared only after the file was read, so a failed read leaves what memo already
    // showed.
    memo.clear();
    QStringList lines;
    try {
        lines = exportLines(sheet, formats, memo, progress);
    } catch (const ConversionError& e) {
        prompt.error(e.text());
        return std::nullopt;
    }

    try {
        RecordFile veri(QDir(programFolder).filePath(QStringLiteral("veri.txt")));
        // When lock() returns true, memo gets the fragmentEndedText line for veri.txt before the
        // new lines are appended.
        if (veri.lock())
            memo.addLine(fragmentEndedText(veri.path()));
        for (const QString& line : lines)
            veri.appendLine(line);
        // sync runs before unlock, so the lines are on disk before the lock is released.
        veri.sync();
        veri.unlock();
    } catch (const RecordFileError& e) {
        prompt.error(QString::fromStdString(e.what()));
        return std::nullopt;
    }
    // The count can be 0 when the sheet has only its title row or only blank rows.
    return int(lines.size());
}
