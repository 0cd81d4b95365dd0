/*
 * Both calls open a conversation session, exchange JSON under a byte limit and parse the answer,
 * then write the parsed values out afresh, so the raw body is never handed back. A failure to open
 * the session or to exchange keeps its own code, while an answer that does not parse or breaks a
 * check made here becomes InvalidData. Nothing is kept between calls; the connection state and the
 * credential store belong to the caller.
 */
#include "quorvane_client/recent_work_exchange.hpp"

#include <algorithm>
#include <string_view>

#include "core/json_writer.hpp"
#include "quorvane_client/connection_endpoints.hpp"
#include "quorvane_client/connection_settings.hpp"
#include "quorvane_client/conversation_session.hpp"
#include "quorvane_client/history_wire.hpp"

namespace tavra::quorvane {

namespace {

// The title limit counts bytes, not characters: 80 two-byte characters make exactly 160 and still
// pass.
bool is_listed_entry(const RemoteTimelineEntry& entry) noexcept {
    const std::string_view channel = entry.originChannel;
    const std::string_view approval = entry.approvalState;
    return entry.handoffId > 0 && entry.title.size() <= kMaxRecentWorkTitleBytes &&
           (channel == "web" || channel == "vorn" || channel == "whatsapp") &&
           (approval == "pending" || approval == "none");
}

bool is_archive_verdict(std::string_view status) noexcept {
    return status == "archived" || status == "skipped" || status == "error";
}

}  // namespace

Result<std::string, ConversationCode> read_recent_work(QuorvaneConnectionState& state, vault::CredentialStore& store) {
    auto session = open_conversation_session(state, store, kContinuityReadScope);
    if (!session) return session.error();
    auto body = exchange_json(*session, kContinuityTimelinePath, {}, kConnectionAnswerLimit);
    if (!body) return body.error();
    auto timeline = parse_continuity_response(*body);
    if (!timeline) return ConversationCode::InvalidData;
    const auto& entries = timeline->continuity.entries;
    // One entry that fails its check rejects the whole timeline instead of being dropped from it.
    // An empty timeline passes, since all_of holds for no entries.
    if (entries.size() > kMaxRecentWorkEntries || !std::all_of(entries.begin(), entries.end(), is_listed_entry)) {
        return ConversationCode::InvalidData;
    }
    return write_timeline_entries(entries);
}

Result<std::string, ConversationCode> archive_recent_task(QuorvaneConnectionState& state, vault::CredentialStore& store,
                                                          std::int64_t handoff_id) {
    if (handoff_id < 1) return ConversationCode::InvalidData;
    auto session = open_conversation_session(state, store, kContinuityReadScope);
    if (!session) return session.error();
    auto body = exchange_json(*session, kContinuityArchivePath, write_continuity_archive_request({handoff_id}),
                              kArchiveAnswerLimit);
    if (!body) return body.error();
    auto result = parse_archive_result(*body);
    // "error" is a verdict like the other two and comes back as a success, so the caller must read
    // the status to learn whether the task was archived.
    if (!result || !is_archive_verdict(result->status)) return ConversationCode::InvalidData;
    core::JsonWriter out;
    write_archive_result(*result, out);
    return std::move(out).take();
}

}  // namespace tavra::quorvane
