/*
 * Looks the named terminal up in the folder's Data.db, opens the session to it and runs the
 * caller's work, closing the session on every way out once the lookup has succeeded. Lookup
 * problems give exit status 2; a link not made, work returning false or a thrown error gives 1.
 */
#include "terminal_link.h"

#include "prompt.h"
#include "terminal_registry.h"

#include <optional>

int runOnNamedTerminal(const QString& folder, const QString& name, Prompt& prompt,
                       DeviceSession& session, const std::function<bool()>& work,
                       const std::function<void(const TerminalRecord&)>& notConnected) {
    std::optional<TerminalRecord> row;
    try {
        row = TerminalRegistry(folder + QStringLiteral("Data.db")).byName(name);
    } catch (const std::exception& e) {
        prompt.error(QString::fromUtf8(e.what()));
        return 2;
    }
    if (!row) {
        prompt.error(QStringLiteral("Terminal bulunamadı: %1").arg(name));
        return 2;
    }
    // Made only after the lookup succeeds, so its destructor closes the session whether
    // OpenSession fails, work returns or something throws.
    struct CloseOnExit {
        DeviceSession& session;
        ~CloseOnExit() { session.CloseSession(); }
    } closeOnExit{session};
    try {
        if (!OpenSession(session, *row)) {
            prompt.error(QStringLiteral("Hata..Bağlantı Kurulamadı...."));
            // Called after the error is shown, with the row that could not be reached.
            if (notConnected)
                notConnected(*row);
            return 1;
        }
        return work() ? 0 : 1;
    } catch (const std::exception& e) {
        prompt.error(QString::fromUtf8(e.what()));
        return 1;
    }
}
