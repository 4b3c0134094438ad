#include "device_session.h"

#include "protocol_codes.h"
#include "transport.h"

std::unique_ptr<Transport> openTransport(const IDevice& device) {
    const int timeoutMs = device.TimeoutMs > 0 ? device.TimeoutMs : 5000;
    switch (device.ConnectionKind) {
    case 1:
        return openTcpTransport(device.IpAddress, device.NetworkPort, timeoutMs);
    case 0:
    case 2:
        return openSerialTransport(device.SerialPortName,
                                   device.BaudRate > 0 ? device.BaudRate : 9600);
    default:
        throw DeviceError(DeviceError::Kind::Io, QStringLiteral("no connection kind set"));
    }
}

int connectDevice(TDeviceConnection& connection, IDevice& device, QString* reason) {
    std::unique_ptr<Transport> transport;
    try {
        transport = openTransport(device);
    } catch (const DeviceError& e) {
        if (reason)
            *reason = e.text();
        return connection.OpenConnection(device, e);
    }
    return connection.OpenConnection(device, std::move(transport));
}

DeviceSession::DeviceSession()
    : device_(CoDevice()), connection_(std::make_unique<TDeviceConnection>()) {}

DeviceSession::~DeviceSession() = default;

bool DeviceSession::open(const IDevice& device, const SessionLabel& label) {
    if (connection_)
        connection_->CloseConnection();
    device_ = std::make_shared<IDevice>(device);
    device_->MinAnswerRate = minAnswerRate_;
    device_->AnswerRateWindowMs = answerRateWindowMs_;
    connection_ = std::make_unique<TDeviceConnection>();
    tools_ = TDeviceTools();
    label_ = label;
    return connectDevice(*connection_, *device_) > 0;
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

bool DeviceSession::setCommStatus(int status, ByteVector& extraProperty) {
    return connection_->SetDeviceData(
        device_data::CommStatus, extraProperty, *device_,
        TDeviceTools::ValueToBytes(QString::number(status), value_type::Int32));
}
