/*
 * Provides the enrollment window's shared helpers: the user-list column titles, a row table kept
 * in memory, the pairing of ticked rows with loaded users, the window's trimming rule and the
 * busy/idle wrap. usersOfTickedRows reads rows only through the EnrollRowView interface, so it
 * works the same on EnrollRowTable and on any other view. runWithDeviceWork pairs BeginDeviceWork
 * with EndDeviceWork around a body that may throw.
 */
#include "enroll_work.h"

#include "prompt.h"

#include <exception>

// With ten finger slots the titles line up with EnrollColumn: SN, User ID, User Name, FP 0 to FP
// 9, PWD, Card and Privilege, 16 in all.
QStringList enrollColumnTitles() {
    QStringList titles = {QStringLiteral("SN"), QStringLiteral("User ID"),
                          QStringLiteral("User Name")};
    for (int k = 0; k < FingerSlotCount; ++k)
        titles << QStringLiteral("FP %1").arg(k);
    titles << QStringLiteral("PWD") << QStringLiteral("Card") << QStringLiteral("Privilege");
    return titles;
}

QString EnrollRowTable::text(int row, int column) const {
    // QStringList::value gives an empty string for a column past the row's list, while at() throws
    // std::out_of_range for a row outside the table.
    return rows_.at(static_cast<std::size_t>(row)).columns.value(column);
}

void EnrollRowTable::setText(int row, int column, const QString& text) {
    QStringList& columns = rows_.at(static_cast<std::size_t>(row)).columns;
    // A short row is padded with empty texts up to the column. For example, a 3-column row set at
    // column 5 grows to 6 entries, with columns 3 and 4 empty.
    while (columns.size() <= column)
        columns << QString();
    columns[column] = text;
}

bool EnrollRowTable::isTicked(int row) const {
    return rows_.at(static_cast<std::size_t>(row)).ticked;
}

void EnrollRowTable::tickAll() {
    for (Row& row : rows_)
        row.ticked = true;
}

void EnrollRowTable::setTicked(int row, bool ticked) {
    rows_.at(static_cast<std::size_t>(row)).ticked = ticked;
}

std::vector<TickedUser> usersOfTickedRows(const EnrollRowView& rows,
                                          const std::vector<UserPtr>& users) {
    std::vector<TickedUser> ticked;
    // Each ticked row's number is compared with every loaded user. A number shared by two users
    // yields two entries for that row, and a number that matches no user yields none.
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (!rows.isTicked(row))
            continue;
        const QString userId = rows.text(row, ColUserId);
        for (const UserPtr& user : users)
            if (user->EnrollNumber == userId)
                ticked.push_back({row, user.get()});
    }
    return ticked;
}

QString trimmedText(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Any character at or below U+0020 counts, so spaces, tabs, newlines and other C0 controls go.
    // For example, "\t 42\r\n" gives "42", and an all-blank text gives an empty string; blanks
    // inside are kept.
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

bool runWithDeviceWork(DeviceSession& session, DeviceWork& work, Prompt& prompt,
                       const std::function<bool()>& body) {
    if (!BeginDeviceWork(session, work, &prompt))
        return false;
    bool ok = false;
    try {
        ok = body();
    } catch (...) {
        // The first exception is captured before EndDeviceWork runs, so an error thrown while
        // ending cannot replace it.
        const std::exception_ptr failure = std::current_exception();
        try {
            EndDeviceWork(session, work, &prompt);
        } catch (...) {
            // The link itself is gone; the first error is the one worth showing.
        }
        std::rethrow_exception(failure);
    }
    // This runs even when body returned false, so a stretch that began is always ended.
    const bool idle = EndDeviceWork(session, work, &prompt);
    return ok && idle;
}
