/*
 * Binds the JSON core to the records of history, continuity, archiving and inbox; key names, field
 * order and unknown-key handling come from the field tables in the header, except in the archive
 * request, which is written by hand.
 */
#include "quorvane_client/history_wire.hpp"

namespace tavra::quorvane {

// A failure here means the body did not fit the record; size and role limits are left to
// read_remote_history.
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

// The page gets these records in the very form the service sent them: their field tables write them.
void write_inbox_body(const InboxBody& inbox, core::JsonWriter& w) { core::write_value(w, inbox); }
void write_archive_result(const RemoteContinuityArchiveResult& result, core::JsonWriter& w) {
    core::write_value(w, result);
}

std::string write_history_messages(const std::vector<RemoteHistoryMessage>& messages) {
    return core::write_json(messages);
}

std::string write_timeline_entries(const std::vector<RemoteTimelineEntry>& entries) {
    return core::write_json(entries);
}

// ContinuityArchiveRequest has no field table, so its key is spelled out here: a handoffId of 7
// gives an object with that one key and the number 7.
std::string write_continuity_archive_request(const ContinuityArchiveRequest& request) {
    core::JsonWriter w;
    w.begin_object();
    w.key("handoffId");
    w.number(request.handoffId);
    w.end_object();
    return std::move(w).take();
}

}  // namespace tavra::quorvane
