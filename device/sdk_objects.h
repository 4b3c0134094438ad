#pragma once
// The terminal SDK's plain objects under their established names: a device's parameters, a
// user with its enrollments, an attendance record. The codecs read and write them without the
// client (sdk.h).

#include "byte_vector.h"
#include "protocol_codes.h"

#include <QDateTime>
#include <QString>
#include <memory>

// Device parameters, written before OpenConnection.
struct IDevice {
    int DeviceNumber = 0;
    QString Password;
    int ConnectOption = 0;
    QString Model;
    int ConnectionKind = connection::NotSet; // a connection::Kind
    int BaudRate = 0;
    QString IpAddress;
    int NetworkPort = 0;
    // Serial and USB: the character device to open (a path such as /dev/ttyS0 or /dev/pts/5).
    QString SerialPortName;
    // Longest wait for any answer; a terminal that does not answer fails within it.
    int TimeoutMs = 5000;
    // The least pace of an answer: at least MinAnswerRate bytes per second over every window
    // of AnswerRateWindowMs, or it is given up (DeviceError TooSlow). Real links bring ten
    // times more at 9600 baud.
    int MinAnswerRate = 100;
    int AnswerRateWindowMs = 30000;
    // Requests in flight at once in the pipelined calls (0: the link's default,
    // FramedLink::DefaultWindow; 1: one request at a time).
    int PipelineWindow = 0;
};
using DevicePtr = std::shared_ptr<IDevice>;
DevicePtr CoDevice();

struct IEnrollExt {
    QString EnrollNumber;
    // Bits 0-9 finger slots, bit 10 password, bit 11 card; the fingerprint actions
    // carry the finger number here instead.
    int EnrollKinds = 0;
    ByteVector FingerprintData;
    QString Password;
    QString CardNumber;
};

struct IUserExt {
    QString EnrollNumber;
    int Privilege = 1;
    QString UserName;
    QString ExtraInfo;
    bool Enabled = true;
    int AttendanceType = 0;
    int DepartmentId = 0;
    int GroupId = 0;
    int PassZone = 0;
    int LockControl = 0;
    bool ValidPeriodOn = false;
    QDateTime ValidFrom;
    QDateTime ValidTo;
    // Never empty: a new user carries one enroll object, which every caller uses.
    std::vector<IEnrollExt> Enrolls{IEnrollExt{}};
};
// Users are shared: the loaded user list and the whole-set array hold the same objects.
using UserPtr = std::shared_ptr<IUserExt>;
UserPtr CoUserExt();

struct IRecordExt {
    int TerminalNumber = 0;
    QString EnrollNumber;
    QDateTime RecordTime;
    int StateCode = 0;
};
