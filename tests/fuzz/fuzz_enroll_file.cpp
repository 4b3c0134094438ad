// Enroll files as LoadAllEnrolls and LoadOneEnroll read them: false or whole, never a crash.
#include "sdk.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so one directory serves every input and each run rewrites the same file.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.fpt"));
    QFile file(path);
    // Truncate keeps a shorter input from inheriting bytes left by a longer earlier one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    const UserPtr marker = CoUserExt();
    // A failed LoadAllEnrolls must leave this list as it was: one entry, the marker itself.
    std::vector<UserPtr> users{marker};
    if (!CoEnrollFile()->LoadAllEnrolls(path, users) && (users.size() != 1 || users[0] != marker))
        __builtin_trap();
    IUserExt one;
    // A failed LoadOneEnroll must leave this name untouched.
    one.UserName = QStringLiteral("unchanged");
    if (!CoEnrollFile()->LoadOneEnroll(path, one) && one.UserName != QStringLiteral("unchanged"))
        __builtin_trap();
    return 0;
}
