#pragma once
// The terminal side of our SDK protocol (docs/protocol.md): log-in, device data and user data,
// carried out on the emulated terminal's state.

#include "fault_plan.h"
#include "frame.h"
#include "kept_answer.h"
#include "link_server.h"
#include "terminal_state.h"

#include <functional>
#include <optional>

class SdkFamily : public TerminalFamily {
public:
    SdkFamily(TerminalState& state, const FaultPlan& faults) : state_(state), faults_(faults) {}
    std::unique_ptr<LinkSession> newSession() override;

    // One request in, the whole answer out (one frame, or pieces for a long answer).
    Reply answer(const frame::Frame& request, bool& loggedIn);
    // The changes of the link go from the journal into the state file.
    void linkEnded();

private:
    struct Outcome {
        std::uint8_t status = frame::Refused;
        ByteVector payload;
        // An answer kept by the terminal, already framed.
        KeptAnswer* kept = nullptr;
        // Above the payload's size: the answer announces this many bytes and only its first
        // piece (the payload) goes out.
        std::uint32_t announced = 0;
    };
    Outcome deviceData(bool get, const wire::DeviceRequest& q);
    // Device-data code Records: read or clear by dates, the whole log or by position.
    Outcome records(bool get, const wire::DeviceRequest& q);
    // The record answer kept for these records (layout: the selector whose answer form it
    // has; begin and end index the records in that form's order), made by encode when it
    // is not the one kept already.
    Outcome keptRecords(int layout, std::size_t begin, std::size_t end,
                        const std::function<ByteVector()>& encode);
    Outcome userData(bool get, const wire::UserRequest& q);
    Outcome enrollAction(int action, const IUserExt& user);
    // Puts the change into the journal (a user changed in place is named, with the field that
    // changed) before answering.
    Outcome saved(Outcome outcome, const QString& changedUser = QString(),
                  UserField field = UserField::Whole);

    TerminalState& state_;
    FaultPlan faults_;
    // The last record answer, as a terminal keeps its log ready to send; dropped when the
    // records change.
    struct RecordAnswer {
        int layout = 0;
        std::size_t begin = 0;
        std::size_t end = 0;
        KeptAnswer framed;
    };
    std::optional<RecordAnswer> recordAnswer_;
    ByteVector announcedPiece_; // the framed first piece of an announced answer
};
