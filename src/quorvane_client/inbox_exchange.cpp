/*
 * Fetches the account's tasks and pending question count with a GET, checks them against the inbox
 * limits and returns JSON rewritten from the parsed record.
 */
#include "quorvane_client/inbox_exchange.hpp"

#include <algorithm>

#include "core/json_writer.hpp"
#include "quorvane_client/connection_endpoints.hpp"
#include "quorvane_client/connection_settings.hpp"
#include "quorvane_client/conversation_session.hpp"
#include "quorvane_client/history_wire.hpp"

namespace tavra::quorvane {

namespace {

// Compares byte lengths, limits included: a 160-byte title passes, one of 161 bytes fails even if
// it has fewer characters than that.
bool is_acceptable_task(const RemoteInboxTask& task) noexcept {
    return task.title.size() <= kMaxInboxTitleBytes && task.createdAt.size() <= kMaxInboxCreatedAtBytes;
}

}  // namespace

Result<std::string, ConversationCode> read_account_inbox(QuorvaneConnectionState& state,
                                                         vault::CredentialStore& store) {
    auto session = open_conversation_session(state, store, kActivityReadScope);
    if (!session) return session.error();
    auto body = exchange_json(*session, kActivityInboxPath, {}, kConnectionAnswerLimit);
    if (!body) return body.error();
    auto answer = parse_inbox_response(*body);
    if (!answer) return ConversationCode::InvalidData;
    const InboxBody& inbox = answer->inbox;
    // Any breach refuses the whole inbox: 13 tasks are an error rather than cut to 12, while no
    // tasks and zero questions are valid.
    if (inbox.pendingQuestions < 0 || inbox.tasks.size() > kMaxInboxTasks ||
        !std::all_of(inbox.tasks.begin(), inbox.tasks.end(), is_acceptable_task)) {
        return ConversationCode::InvalidData;
    }
    core::JsonWriter out;
    write_inbox_body(inbox, out);
    return std::move(out).take();
}

}  // namespace tavra::quorvane
