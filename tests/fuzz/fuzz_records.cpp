// The record answer (GetDeviceData 13) as BytesToRecords reads it, the answer by position as
// the collection walks it, and the terminal-information answer.
#include "sdk.h"
#include "wire_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto records = TDeviceTools::BytesToRecords(ByteVector(data, data + size));
        // What decodes must encode again to a list that decodes the same.
        std::vector<wire::WireRecord> again;
        for (const IRecordExt& r : records)
            again.push_back(
                {wire::wallSeconds(r.RecordTime), r.EnrollNumber, r.TerminalNumber, r.StateCode});
        if (wire::decodeRecords(wire::encodeRecords(again)).size() != records.size())
            __builtin_trap();
    } catch (const DeviceError&) {
    }
    const ByteVector bytes(data, data + size);
    try {
        wire::RecordReader reader(bytes, wire::RecordReader::Layout::Positioned);
        wire::RecordView view;
        std::vector<wire::WireRecord> again;
        while (reader.next(view))
            again.push_back({view.seconds, view.enrollNumber(), view.terminalNumber, view.stateCode,
                             view.position});
        // What decodes must encode again to an answer that decodes to as many records.
        const ByteVector encoded =
            wire::encodePositionedRecords(again.data(), again.size(), reader.nextPosition());
        wire::RecordReader back(encoded, wire::RecordReader::Layout::Positioned);
        std::size_t count = 0;
        while (back.next(view))
            ++count;
        if (count != again.size())
            __builtin_trap();
    } catch (const DeviceError&) {
    }
    try {
        const TerminalInfo info = wire::decodeTerminalInfo(bytes);
        if (!(wire::decodeTerminalInfo(wire::encodeTerminalInfo(info)) == info))
            __builtin_trap();
    } catch (const DeviceError&) {
    }
    return 0;
}
