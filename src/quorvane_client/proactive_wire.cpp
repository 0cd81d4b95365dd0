/*
 * Turns response bodies into records and records into request bodies or page JSON. Reading and
 * notice writing follow the JsonRecord tables in the header, while the two requests, which have no
 * table, are written member by member.
 */
#include "quorvane_client/proactive_wire.hpp"

#include "quorvane_client/wire_fields.hpp"

namespace tavra::quorvane {

// Success means only that the body was read into the record; validate_claim_answer judges the
// values.
Result<ProactiveClaimResponse, core::JsonReadFailure> parse_proactive_claim_response(std::string_view body) {
    return core::read_json<ProactiveClaimResponse>(body);
}

Result<ProactiveAckResponse, core::JsonReadFailure> parse_proactive_ack_response(std::string_view body) {
    return core::read_json<ProactiveAckResponse>(body);
}

// As with claims, the values still need validate_inbox_answer.
Result<ProactiveInboxResponse, core::JsonReadFailure> parse_proactive_inbox_response(std::string_view body) {
    return core::read_json<ProactiveInboxResponse>(body);
}

Result<ProactiveActionResponse, core::JsonReadFailure> parse_proactive_action_response(std::string_view body) {
    return core::read_json<ProactiveActionResponse>(body);
}

// The page gets notices in the very form the service sent them: their field tables write them.
void write_proactive_event(const RemoteProactiveEvent& e, core::JsonWriter& w) { core::write_value(w, e); }

std::string write_proactive_events(const std::vector<RemoteProactiveEvent>& events) { return core::write_json(events); }

// The request holds views, so the text behind them must live until this returns.
std::string write_proactive_ack_request(const ProactiveAckRequest& request) {
    core::JsonWriter w;
    w.begin_object();
    write_text_member(w, "eventId", request.eventId);
    write_text_member(w, "receiptToken", request.receiptToken);
    w.end_object();
    // `take` is called on an rvalue, so the writer is used up here and must not be written to
    // again.
    return std::move(w).take();
}

std::string write_proactive_action_request(const ProactiveActionRequest& request) {
    core::JsonWriter w;
    w.begin_object();
    write_text_member(w, "eventId", request.eventId);
    write_text_member(w, "actionId", request.actionId);
    write_text_member(w, "action", request.action);
    w.end_object();
    return std::move(w).take();
}

}  // namespace tavra::quorvane
