#include "quorvane_client/proactive_wire.hpp"

#include "quorvane_client/wire_fields.hpp"

namespace tavra::quorvane {

Result<ProactiveClaimResponse, core::JsonReadFailure> parse_proactive_claim_response(std::string_view body) {
    return core::read_json<ProactiveClaimResponse>(body);
}

Result<ProactiveAckResponse, core::JsonReadFailure> parse_proactive_ack_response(std::string_view body) {
    return core::read_json<ProactiveAckResponse>(body);
}

Result<ProactiveInboxResponse, core::JsonReadFailure> parse_proactive_inbox_response(std::string_view body) {
    return core::read_json<ProactiveInboxResponse>(body);
}

Result<ProactiveActionResponse, core::JsonReadFailure> parse_proactive_action_response(std::string_view body) {
    return core::read_json<ProactiveActionResponse>(body);
}

void write_proactive_action(const RemoteProactiveAction& a, core::JsonWriter& w) {
    w.begin_object();
    write_text_member(w, "actionId", a.actionId);
    write_text_member(w, "kind", a.kind);
    write_text_member(w, "label", a.label);
    write_text_member(w, "riskLevel", a.riskLevel);
    w.key("requiresConfirmation");
    w.boolean(a.requiresConfirmation);
    write_text_member(w, "expiresAt", a.expiresAt);
    w.end_object();
}

void write_proactive_event(const RemoteProactiveEvent& e, core::JsonWriter& w) {
    w.begin_object();
    w.key("contractVersion");
    w.number(std::uint64_t{e.contractVersion});
    write_text_member(w, "eventId", e.eventId);
    write_text_member(w, "type", e.type);
    write_text_member(w, "title", e.title);
    write_text_member(w, "body", e.body);
    write_text_member(w, "priority", e.priority);
    write_text_member(w, "createdAt", e.createdAt);
    write_optional_text_member(w, "dueAt", e.dueAt);
    write_optional_text_member(w, "expiresAt", e.expiresAt);
    write_text_member(w, "source", e.source);
    write_text_member(w, "notificationPrivacy", e.notificationPrivacy);
    write_text_member(w, "status", e.status);
    w.key("availableActions");
    w.begin_array();
    for (const RemoteProactiveAction& action : e.availableActions) write_proactive_action(action, w);
    w.end_array();
    w.end_object();
}

std::string write_proactive_events(const std::vector<RemoteProactiveEvent>& events) {
    return write_record_list(events, write_proactive_event);
}

std::string write_proactive_ack_request(const ProactiveAckRequest& request) {
    core::JsonWriter w;
    w.begin_object();
    write_text_member(w, "eventId", request.eventId);
    write_text_member(w, "receiptToken", request.receiptToken);
    w.end_object();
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
