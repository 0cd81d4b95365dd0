#include "quorvane_client/history_wire.hpp"

namespace tavra::quorvane {

Result<HistoryResponse, core::JsonReadFailure> parse_history_response(std::string_view body) {
    return core::read_json<HistoryResponse>(body);
}

Result<ContinuityResponse, core::JsonReadFailure> parse_continuity_response(std::string_view body) {
    return core::read_json<ContinuityResponse>(body);
}

Result<RemoteContinuityArchiveResult, core::JsonReadFailure> parse_archive_result(std::string_view body) {
    return core::read_json<RemoteContinuityArchiveResult>(body);
}

Result<InboxResponse, core::JsonReadFailure> parse_inbox_response(std::string_view body) {
    return core::read_json<InboxResponse>(body);
}

void write_history_message(const RemoteHistoryMessage& m, core::JsonWriter& w) {
    w.begin_object();
    w.key("id");
    w.number(m.id);
    write_text_member(w, "role", m.role);
    write_text_member(w, "content", m.content);
    write_text_member(w, "createdAt", m.createdAt);
    w.end_object();
}

void write_timeline_entry(const RemoteTimelineEntry& e, core::JsonWriter& w) {
    w.begin_object();
    w.key("handoffId");
    w.number(e.handoffId);
    write_text_member(w, "title", e.title);
    write_text_member(w, "originChannel", e.originChannel);
    write_text_member(w, "approvalState", e.approvalState);
    write_text_member(w, "updatedAt", e.updatedAt);
    write_text_member(w, "expiresAt", e.expiresAt);
    w.end_object();
}

void write_inbox_task(const RemoteInboxTask& t, core::JsonWriter& w) {
    w.begin_object();
    w.key("id");
    w.number(t.id);
    write_text_member(w, "title", t.title);
    write_text_member(w, "status", t.status);
    write_text_member(w, "createdAt", t.createdAt);
    write_optional_text_member(w, "completedAt", t.completedAt);
    w.end_object();
}

void write_inbox_body(const InboxBody& inbox, core::JsonWriter& w) {
    w.begin_object();
    w.key("pendingQuestions");
    w.number(inbox.pendingQuestions);
    w.key("tasks");
    w.begin_array();
    for (const RemoteInboxTask& task : inbox.tasks) write_inbox_task(task, w);
    w.end_array();
    w.end_object();
}

void write_archive_result(const RemoteContinuityArchiveResult& result, core::JsonWriter& w) {
    w.begin_object();
    write_text_member(w, "status", result.status);
    w.end_object();
}

std::string write_history_messages(const std::vector<RemoteHistoryMessage>& messages) {
    return write_record_list(messages, write_history_message);
}

std::string write_timeline_entries(const std::vector<RemoteTimelineEntry>& entries) {
    return write_record_list(entries, write_timeline_entry);
}

std::string write_continuity_archive_request(const ContinuityArchiveRequest& request) {
    core::JsonWriter w;
    w.begin_object();
    w.key("handoffId");
    w.number(request.handoffId);
    w.end_object();
    return std::move(w).take();
}

}  // namespace tavra::quorvane
