#include "wipe.h"

#include "prompt.h"
#include "terminal_session.h"

bool wipeAllEnrollments(DeviceSession& session, Prompt& prompt) {
    // The menu stays reachable after a disconnect: never send through a closed or stale link.
    if (!session.isOpen()) {
        prompt.warning(QStringLiteral("Terminal bağlantısı yok. Önce \"BAGLAN\" ile terminale "
                                      "bağlanın."));
        return false;
    }
    if (!prompt.confirm(
            QStringLiteral("Seçili Terminaldeki Tüm Parmakizlerini Silmek İstiyor musunuz...?")))
        return false;
    DeviceWork work;
    if (!BeginDeviceWork(session, work, &prompt))
        return false;
    // Enroll number 0 stands for all users.
    const bool wiped = attendanceTerminal(session)->deleteUsers(QStringLiteral("0"), &work);
    prompt.message(wiped ? QStringLiteral("Tüm datalar silindi...")
                         : QStringLiteral("Hata!!!Silinemedi...."));
    EndDeviceWork(session, work, &prompt);
    return wiped;
}
