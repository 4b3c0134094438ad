/*
 * Holds one terminal link that open() replaces whole. The earlier connection is closed, then a
 * fresh device copy, connection and tools object are built. The pace given to setAnswerPace is
 * copied into that device before it connects.
 */
#include "device_session.h"

#include "protocol_codes.h"

DeviceSession::DeviceSession()
    : device_(CoDevice()), connection_(std::make_unique<TDeviceConnection>()) {}

DeviceSession::~DeviceSession() = default;

bool DeviceSession::open(const IDevice& device, const SessionLabel& label) {
    if (connection_)
        connection_->CloseConnection();
    device_ = std::make_shared<IDevice>(device);
    // The pace goes into the device copy before OpenConnection, so a changed pace applies only
    // from the next open().
    device_->MinAnswerRate = minAnswerRate_;
    device_->AnswerRateWindowMs = answerRateWindowMs_;
    connection_ = std::make_unique<TDeviceConnection>();
    tools_ = TDeviceTools();
    label_ = label;
    return connection_->OpenConnection(*device_);
}

void DeviceSession::setAnswerPace(int minBytesPerSecond, int windowMs) {
    minAnswerRate_ = minBytesPerSecond;
    answerRateWindowMs_ = windowMs;
}

void DeviceSession::CloseSession() {
    if (connection_)
        connection_->CloseConnection();
}

bool DeviceSession::isOpen() const {
    return connection_ && connection_->IsOpen();
}

// The status travels as its decimal text, converted to an Int32 value by the tools.
bool DeviceSession::setCommStatus(int status, ByteVector& extraProperty) {
    return connection_->SetDeviceData(
        device_data::CommStatus, extraProperty, *device_,
        TDeviceTools::ValueToBytes(QString::number(status), value_type::Int32));
}
