// The clients of both terminal families as a hostile terminal answers them. The terminal here
// answers each request the client sends with what the input says: a frame made for that request
// (or for another sequence number or command), several frames (a long answer in pieces), raw
// bytes, or nothing. Every call must end in a result or a DeviceError, what comes back must go
// through the decoders the programs use, and nothing may grow past what the answer holds.
//
// Input: byte 0 chooses the family (bit 0: control family) and the calls (bits 1-6); then one
// answer after another, each: flags, status, length (2 bytes, little-endian), that many bytes.
// Flags: bit 0 another sequence number, bit 1 another command, bit 2 the bytes unframed,
// bit 3 one more answer follows for the same request.
#include "frame.h"
#include "norvi_control.h"
#include "protocol_codes.h"
#include "sdk.h"
#include "transport.h"
#include "wire_codec.h"

#include <QDateTime>
#include <algorithm>
#include <memory>

namespace {

class Answers {
public:
    Answers(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    struct Answer {
        std::uint8_t flags = 0;
        std::uint8_t status = 0;
        const std::uint8_t* bytes = nullptr;
        std::size_t size = 0;
    };
    bool next(Answer& a) {
        if (size_ - at_ < 4)
            return false;
        a.flags = data_[at_];
        a.status = data_[at_ + 1];
        const std::size_t length = data_[at_ + 2] | (data_[at_ + 3] << 8);
        at_ += 4;
        a.size = std::min(length, size_ - at_);
        a.bytes = data_ + at_;
        at_ += a.size;
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class HostileTerminal : public Transport {
public:
    explicit HostileTerminal(Answers& answers) : answers_(answers) {}

    void write(const std::uint8_t* data, std::size_t size, int) override {
        requests_.insert(requests_.end(), data, data + size);
        frame::Frame request;
        std::size_t used = 0;
        while (frame::decode(requests_.data(), requests_.size(), request, used) ==
               frame::Parse::Complete) {
            requests_.erase(requests_.begin(), requests_.begin() + static_cast<long>(used));
            answer(request);
        }
    }
    std::size_t read(std::uint8_t* data, std::size_t max, int) override {
        if (pending_.empty())
            throw DeviceError(DeviceError::Kind::Io, QStringLiteral("link closed by the terminal"));
        const std::size_t n = std::min(max, pending_.size());
        std::copy_n(pending_.begin(), n, data);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n));
        return n;
    }
    void close() override {}

private:
    void answer(const frame::Frame& request) {
        Answers::Answer a;
        do {
            if (!answers_.next(a))
                return;
            if (a.flags & 4) {
                pending_.insert(pending_.end(), a.bytes, a.bytes + a.size);
                continue;
            }
            const auto sequence = static_cast<std::uint16_t>(request.sequence + (a.flags & 1));
            const auto command = static_cast<std::uint8_t>(request.command ^ ((a.flags & 2) >> 1));
            frame::encodeInto(pending_, command, a.status, request.device, sequence, a.bytes,
                              a.size);
        } while (a.flags & 8);
    }

    Answers& answers_;
    ByteVector requests_;
    ByteVector pending_;
};

void walkRecords(const ByteVector& answer, wire::RecordReader::Layout layout) {
    wire::RecordReader reader(answer, layout);
    const bool byTime = layout == wire::RecordReader::Layout::ByTime;
    wire::RecordView record;
    std::uint64_t seen = 0;
    std::int64_t last = INT64_MIN;
    std::uint64_t position = 0;
    while (reader.next(record)) {
        // By time the times never go back; by position the positions always go forward.
        if ((byTime ? record.seconds < last : record.position <= position) ||
            ++seen > reader.count())
            __builtin_trap();
        last = record.seconds;
        position = record.position;
        (void)record.enrollNumber();
    }
}

void sdkCalls(unsigned calls, Answers& answers) {
    IDevice device;
    device.DeviceNumber = 1;
    device.ConnectionKind = 1;
    device.TimeoutMs = 50;
    TDeviceConnection c;
    if (c.OpenConnection(device, std::make_unique<HostileTerminal>(answers)) <= 0)
        return;
    ByteVector property = NewByteVector(2);
    ByteVector data;
    if (calls & 1) {
        data = {10, 1, 1, 24, 3, 5};
        if (c.GetDeviceData(device_data::Records, property, device, data)) {
            walkRecords(data, wire::RecordReader::Layout::ByTime);
            (void)TDeviceTools::BytesToRecords(data);
        }
    }
    if (calls & 16) {
        ByteVector selector{device_data::ByPosition, 0};
        data = wire::positionBytes(0);
        if (c.GetDeviceData(device_data::Records, selector, device, data))
            walkRecords(data, wire::RecordReader::Layout::Positioned);
    }
    if (calls & 32) {
        TerminalInfo info;
        (void)c.GetTerminalInfo(device, info);
    }
    if (calls & 2) {
        data = NewByteVector(6);
        if (c.GetDeviceData(device_data::Users, property, device, data)) {
            const std::vector<UserPtr> users = TDeviceTools::BytesToUsers(data);
            if (!users.empty()) {
                data = NewByteVector(6);
                (void)c.GetUserData(user_data::WholeUser, property, *users.front(), data);
            }
        }
    }
    if (calls & 4) {
        data = NewByteVector(6);
        QDateTime clock;
        if (c.GetDeviceData(device_data::Clock, property, device, data))
            (void)wire::clockFromBytes(data, clock);
    }
    if (calls & 8) {
        data = TDeviceTools::ValueToBytes(QStringLiteral("1"), 3);
        (void)c.SetDeviceData(device_data::CommStatus, property, device, data);
    }
    c.CloseConnection();
}

void controlCalls(unsigned calls, Answers& answers) {
    TNorviControl control;
    control.setTimeoutMs(50);
    if (!control.OpenLink(1, std::make_unique<HostileTerminal>(answers), 0))
        return;
    std::vector<qint32> enrollData(1420, 0);
    qint32 error = 0;
    if (calls & 1)
        (void)control.SetDeviceEnabled(1, control::EnterWriteMode);
    if (calls & 2)
        (void)control.WriteEnrollment(1, 7, 1, control::BackupCard, 0, enrollData, 12345);
    if (calls & 4)
        (void)control.RemoveEnrollment(1, 7, 1, control::BackupPassword);
    TerminalInfo info;
    if (calls & 8)
        (void)control.GetTerminalInfo(1, info);
    (void)control.ReadLastError(error);
    control.CloseLink();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    Answers answers(data + 1, size - 1);
    const unsigned calls = data[0] >> 1;
    try {
        if (data[0] & 1)
            controlCalls(calls, answers);
        else
            sdkCalls(calls, answers);
    } catch (const DeviceError&) {
    }
    return 0;
}
