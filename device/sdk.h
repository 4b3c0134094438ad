#pragma once
// The terminal SDK objects under their established names. The vendor's closed component
// is replaced by our own protocol client (see docs/protocol.md); the operations, argument
// orders and results are those every caller relies on.

#include "byte_vector.h"
#include "device_error.h"
#include "open_failure.h"
#include "pipelined.h"
#include "protocol_codes.h"
#include "sdk_objects.h"
#include "terminal_info.h"
#include "transport.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Opens the link the device object describes (its connection::Kind). Throws DeviceError with
// the reason when it cannot be opened.
std::unique_ptr<Transport> openTransport(const IDevice& device);

class TDeviceConnection {
public:
    TDeviceConnection();
    ~TDeviceConnection();
    TDeviceConnection(const TDeviceConnection&) = delete;
    TDeviceConnection& operator=(const TDeviceConnection&) = delete;

    // Opens the link the device object describes (openTransport) and logs in over it; true
    // when connected. False when there is no link (it could not be opened, the log-in was
    // refused, the link broke): openFailure() says why.
    bool OpenConnection(IDevice& device);
    // The same over a transport the caller opened for this device (none: it could not be).
    bool OpenConnection(IDevice& device, std::unique_ptr<Transport> transport);
    void CloseConnection();
    bool IsOpen() const;
    // Why the last OpenConnection gave no link: the error of the transport, or none with
    // loginRefused when the terminal refused the password.
    const OpenFailure& openFailure() const;

    // false = the terminal refused; a broken link, time-out or malformed answer throws DeviceError.
    bool GetDeviceData(int code, ByteVector& extraProperty, IDevice& device, ByteVector& extraData);
    bool SetDeviceData(int code, ByteVector& extraProperty, IDevice& device,
                       const ByteVector& extraData);
    // User data: extraData is neither sent nor changed (no user-data code reads it).
    bool GetUserData(int code, ByteVector& extraProperty, IUserExt& user, ByteVector& extraData);
    bool SetUserData(int code, ByteVector& extraProperty, IUserExt& user, ByteVector& extraData);

    // The terminal's identity, contents and clock (device-data code Info); false when the
    // terminal refused. The answer is checked whole before info changes; one that is not an
    // information answer throws DeviceError(DataFormat).
    bool GetTerminalInfo(IDevice& device, TerminalInfo& info);

    // Many independent calls of one code, pipelined (docs/protocol.md, "Pipelined requests"):
    // up to IDevice::PipelineWindow requests in flight, the answers taken in the order of the
    // items. next(inFlight, ...) fills in the next item and says Send, or Wait (until every item
    // sent so far is answered) or End; inFlight counts the items sent and not yet answered.
    // answered(index, ...) follows for each item sent, in order, with what the single call
    // would give. A broken link, time-out or malformed answer closes the link and throws
    // DeviceError once every item answered before it was handed to answered(): the items not
    // handed over were not answered, and nothing is known of them. What next() or answered()
    // throws is thrown once the items already sent are answered (none is handed over after
    // it); the link stays open.
    //
    // User-data writes, each with its user as SetUserData would send it.
    void SetUserDataPipelined(
        int code, const ByteVector& extraProperty,
        const std::function<NextItem(std::size_t inFlight, const IUserExt*& user)>& next,
        const std::function<void(std::size_t index, bool ok)>& answered);
    // User-data reads: answered() gets the user the terminal gave (none when it refused), for
    // the caller to keep; a user that cannot be read is thrown as GetUserData throws it, once
    // the items in flight are answered.
    void GetUserDataPipelined(
        int code, const ByteVector& extraProperty,
        const std::function<NextItem(std::size_t inFlight, const IUserExt*& user)>& next,
        const std::function<void(std::size_t index, IUserExt* user)>& answered);
    // Device-data writes, each with its extraData (deleting users one by one, code 14).
    void SetDeviceDataPipelined(
        int code, const ByteVector& extraProperty,
        const std::function<NextItem(std::size_t inFlight, ByteVector& extraData)>& next,
        const std::function<void(std::size_t index, bool ok)>& answered);

    // Called while a long answer (records, users) arrives: bytes received so far, total.
    void setProgressHandler(std::function<void(qint64, qint64)> handler);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class TDeviceTools {
public:
    // type 3: a 32-bit little-endian whole number.
    static ByteVector ValueToBytes(const QString& decimalText, int type);
    // "0" stands for all users.
    static ByteVector EnrollNumberToBytes(const QString& enrollNumber);
    // Throw DeviceError(DataFormat) on bytes that are not a well-formed answer.
    static std::vector<UserPtr> BytesToUsers(const ByteVector& bytes);
    static std::vector<IRecordExt> BytesToRecords(const ByteVector& bytes);
    static bool HasEnrollKind(int kindMask, int kind);
    static int AddEnrollKind(int kindMask, int kind);
};

// Whole enrollment sets and single users in files of our own versioned, checked format.
class TEnrollFile {
public:
    bool SaveAllEnrolls(const QString& path, const std::vector<UserPtr>& users) const;
    // false on a missing, truncated, corrupt or foreign file; users is then left unchanged.
    bool LoadAllEnrolls(const QString& path, std::vector<UserPtr>& users) const;
    bool SaveOneEnroll(const QString& path, const IUserExt& user) const;
    bool LoadOneEnroll(const QString& path, IUserExt& user) const;
};
using EnrollFilePtr = std::shared_ptr<TEnrollFile>;
EnrollFilePtr CoEnrollFile();
