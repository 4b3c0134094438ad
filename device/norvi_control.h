#pragma once
// The "SelvanoNorvi" terminal control: the operations the terminal control offers, under
// its names, argument orders and results, over our own control-family protocol
// (docs/protocol.md, "Control family"). One object serves one terminal link at a time and may be
// used from any one thread at a time.

#include "control_codec.h"
#include "open_failure.h"
#include "pipelined.h"
#include "terminal_info.h"
#include "transport.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TNorviControl {
public:
    TNorviControl();
    ~TNorviControl();
    TNorviControl(const TNorviControl&) = delete;
    TNorviControl& operator=(const TNorviControl&) = delete;

    // Made ready once by the window that hosts it; the link operations work without it too.
    void StartControl();

    // true = logged in to the terminal with that machine number and communication password.
    // An earlier link is closed first (switched back to normal operation if left in write mode).
    // Opens a TCP/IP transport to ipAddress:port and logs in over it (OpenLink).
    bool OpenTcpLink(qint32 machineNumber, QString& ipAddress, qint32 port, qint32 password);
    // Logs in over a transport the caller opened (none: it could not be opened).
    bool OpenLink(qint32 machineNumber, std::unique_ptr<Transport> transport, qint32 password);

    // flag 0: enter write mode (true = the terminal accepts writes); 1: back to normal operation.
    bool SetDeviceEnabled(qint32 machineNumber, qint32 flag);

    // Stores a card (backup number 11) or a password value (15) for an enrollment number; a
    // number the terminal does not know yet becomes a new user. The enroll-data buffer carries
    // fingerprint data for other backup numbers and is neither sent nor changed for these two.
    bool WriteEnrollment(qint32 machineNumber, qint32 enrollNumber, qint32 enrollMachineNumber,
                         qint32 backupNumber, qint32 privilege, std::vector<qint32>& enrollData,
                         qint32 value);

    // Removes one credential of a user; the user and its other credentials stay.
    bool RemoveEnrollment(qint32 machineNumber, qint32 enrollNumber, qint32 enrollMachineNumber,
                          qint32 backupNumber);

    // The terminal's identity, contents and clock; false when it refused or its answer is not
    // an information answer (ReadLastError says which), info then unchanged.
    bool GetTerminalInfo(qint32 machineNumber, TerminalInfo& info);

    // Many writes (or removals) for one terminal, pipelined (docs/protocol.md, "Pipelined
    // requests"): next(inFlight, request) fills in the next item and says Send, or Wait (until
    // every item sent so far is answered) or End; inFlight counts the items sent and not yet
    // answered. answered(index, ok) follows for each item in order, as WriteEnrollment
    // (RemoveEnrollment) would return it, with ReadLastError giving the item's code meanwhile.
    // Nothing switches write mode per item: the caller asks for it once around the run.
    // Without a link every item fails with code 20 at once; a link lost in the middle fails
    // the first item not answered with 22 and every later one with 20, as single calls would.
    // What next() or answered() throws is thrown once the items already sent are answered
    // (none is handed over after it); the link stays open.
    void WriteEnrollments(
        qint32 machineNumber,
        const std::function<NextItem(std::size_t inFlight, control::WriteRequest& request)>& next,
        const std::function<void(std::size_t index, bool ok)>& answered);
    void RemoveEnrollments(
        qint32 machineNumber,
        const std::function<NextItem(std::size_t inFlight, control::RemoveRequest& request)>& next,
        const std::function<void(std::size_t index, bool ok)>& answered);

    // The code of the last failure (ControlError), 0 when the last call succeeded.
    bool ReadLastError(qint32& errorCode);
    // Why the last OpenTcpLink or OpenLink gave no link, as the SDK client tells it: the fault
    // of the transport, or loginRefused when the terminal refused the machine number or password.
    const OpenFailure& openFailure() const;

    // Switches the terminal back to normal operation if it was left in write mode, then closes.
    void CloseLink();

    bool isLinked() const;
    // Longest wait for the connection and for each answer.
    void setTimeoutMs(int timeoutMs);
    // Requests in flight at once in the pipelined calls (0: the link's default; 1: one at a
    // time), for the links opened from now on.
    void setPipelineWindow(int window);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
