#pragma once
// Every number the terminal protocol gives a meaning to, in one place: frame commands and answer
// statuses of both families, the device-data and user-data codes, the enrollment actions, and
// the control family's backup numbers and failure codes (docs/protocol.md). The client, the
// programs' operations and the emulator all name them from here.

#include <QtGlobal>
#include <cstdint>

namespace frame {

// Frame commands. 0x01-0x21: SDK family; 0xC1-0xC6: control family.
enum Command : std::uint8_t {
    Login = 0x01, // log-in: device number in the frame, password in the payload
    GetDeviceData = 0x10,
    SetDeviceData = 0x11,
    GetUserData = 0x20,
    SetUserData = 0x21,
};

enum Status : std::uint8_t {
    Ok = 0x00,          // the answer, or its last piece
    Chunk = 0x01,       // one piece of a long answer; more follow
    Refused = 0x02,     // the terminal declined the command
    NotLoggedIn = 0x03, // a command before a successful log-in
    BadRequest = 0x04,  // the request's payload could not be read
    UnknownCommand = 0x05,
};

} // namespace frame

// Codes of GetDeviceData / SetDeviceData (SDK family).
namespace device_data {
enum Code : int {
    BellTable = 2,   // the 24 bells; selected by BellTableSelector
    Clock = 10,      // six clock bytes
    Records = 13,    // records: by dates, the whole log or after a position (the selector)
    Users = 14,      // get: list one or all users; set: delete one or all
    CommStatus = 16, // busy (1) or idle (0)
    Info = 20,       // get: the terminal's identity, contents and clock (TerminalInfo)
};
// The selector of Records: extraProperty is these two bytes, the second always 0; any other
// extraProperty is refused.
// By dates: get the records of the days in extraData; set: clear every record.
constexpr int ByDates = 0;
// The whole log: get every record whatever its date; set: clear its first N (value N).
constexpr int WholeLog = 1;
// By position: get the records after the position in extraData, each with its position; set:
// clear every record up to that position. extraData is the position as 8 bytes (u64).
constexpr int ByPosition = 2;
} // namespace device_data

// Codes of GetUserData / SetUserData (SDK family).
namespace user_data {
enum Code : int {
    Name = 0,
    WholeUser = 1, // get: every attribute and enroll; set: store them all
    ExtraInfo = 2,
    Privilege = 5,
    Enroll = 7, // one credential; the action travels in extraProperty
};

// The actions of code Enroll, as ValueToBytes of the number in extraProperty.
enum Action : int {
    GetFingerprint = 0,
    SetFingerprint = 1,
    ClearFingerprint = 2,
    GetPassword = 3,
    SetPassword = 4,
    ClearPassword = 5,
    GetCard = 6,
    SetCard = 7,
    ClearCard = 8,
};
} // namespace user_data

namespace control {

// Frame commands of the control family.
enum Command : std::uint8_t {
    CmdLink = 0xC1,       // log-in: machine number in the frame, password in the payload
    CmdSetEnabled = 0xC2, // payload: flag
    CmdWrite = 0xC3,      // payload: WriteRequest
    CmdRemove = 0xC4,     // payload: RemoveRequest
    CmdUnlink = 0xC5,     // polite end of the link; empty payload
    CmdInfo = 0xC6,       // the terminal's identity, contents and clock; empty payload
};

// SetDeviceEnabled flags.
constexpr qint32 EnterWriteMode = 0;
constexpr qint32 NormalOperation = 1;

// Backup numbers of the credentials the terminals keep besides fingerprints.
constexpr qint32 BackupCard = 11;
constexpr qint32 BackupPassword = 15;

// Failure codes that ReadLastError reports. Codes 1-7 come from the terminal in a refusal
// answer; 20 and above are found by the client itself.
enum ErrorCode : qint32 {
    ErrNone = 0,
    ErrLoginRefused = 1,   // wrong machine number or communication password
    ErrNotWriteMode = 2,   // a write while the terminal is in normal operation
    ErrNoSuchEnroll = 3,   // removal of a credential the terminal does not hold
    ErrBadBackup = 4,      // backup number other than 11 and 15
    ErrBadValue = 5,       // enrollment number below 1, or a password value that is not one
    ErrWrongMachine = 6,   // machine number that is not the linked terminal's
    ErrRefused = 7,        // the terminal refused the operation
    ErrNotLinked = 20,     // no link open
    ErrConnectFailed = 21, // the terminal could not be reached
    ErrLinkLost = 22,      // the link broke, timed out or carried a malformed answer
    ErrProtocol = 23,      // an answer the control does not understand
};

} // namespace control
