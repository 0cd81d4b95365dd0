/*
 * Opens a session, GETs the chat history, checks the parsed messages and returns JSON rebuilt from
 * them rather than the service's own body, stopping at the first step that fails.
 */
#include "quorvane_client/history_exchange.hpp"

#include <algorithm>

#include "quorvane_client/connection_endpoints.hpp"
#include "quorvane_client/connection_settings.hpp"
#include "quorvane_client/conversation_session.hpp"
#include "quorvane_client/history_wire.hpp"

namespace tavra::quorvane {

namespace {

// Sizes count bytes, not characters, and the limits are inclusive: 40 bytes of createdAt pass, 41
// do not.
bool is_acceptable_message(const RemoteHistoryMessage& message) noexcept {
    return (message.role == "user" || message.role == "assistant") &&
           message.content.size() <= kMaxHistoryContentBytes && message.createdAt.size() <= kMaxHistoryCreatedAtBytes;
}

}  // namespace

Result<std::string, ConversationCode> read_remote_history(QuorvaneConnectionState& state,
                                                          vault::CredentialStore& store) {
    auto session = open_conversation_session(state, store, kHistoryReadScope);
    if (!session) return session.error();
    auto body = exchange_json(*session, kChatHistoryPath, {}, kConnectionAnswerLimit);
    if (!body) return body.error();
    auto history = parse_history_response(*body);
    if (!history) return ConversationCode::InvalidData;
    const auto& messages = history->messages;
    // One unacceptable message refuses the whole history instead of being left out; an empty
    // history passes and is returned as "[]".
    if (messages.size() > kMaxHistoryMessages ||
        !std::all_of(messages.begin(), messages.end(), is_acceptable_message)) {
        return ConversationCode::InvalidData;
    }
    return write_history_messages(messages);
}

}  // namespace tavra::quorvane
