#include "quorvane_client/history_exchange.hpp"

#include <algorithm>

#include "quorvane_client/connection_client.hpp"
#include "quorvane_client/connection_endpoints.hpp"
#include "quorvane_client/connection_settings.hpp"
#include "quorvane_client/connection_token_refresh.hpp"
#include "quorvane_client/history_wire.hpp"
#include "quorvane_client/service_fetch.hpp"

namespace tavra::quorvane {

namespace {

bool is_acceptable_message(const RemoteHistoryMessage& message) noexcept {
    return (message.role == "user" || message.role == "assistant") &&
           message.content.size() <= kMaxHistoryContentBytes && message.createdAt.size() <= kMaxHistoryCreatedAtBytes;
}

}  // namespace

Result<std::string, ConversationCode> read_remote_history(QuorvaneConnectionState& state,
                                                          vault::CredentialStore& store) {
    auto client = build_connection_client();
    if (!client) return conversation_code(client.error());
    auto grant = refresh_connection_token(state, store);
    if (!grant) return conversation_code(grant.error());
    if (!has_scope(grant->scopes, kHistoryReadScope)) return ConversationCode::ScopeMissing;
    auto url = connection_endpoint_url(client->base, kChatHistoryPath);
    if (!url) return ConversationCode::SetupRefused;

    WipedRequest request(core::HttpRequest{"GET",
                                           std::move(*url),
                                           {{"Accept", "application/json"}, bearer_header(grant->access_token.view())},
                                           {},
                                           std::nullopt,
                                           nullptr});
    auto answer = fetch_success_body(client->client, request.get(), kConnectionAnswerLimit);
    if (!answer) {
        return answer.error() == FetchFailure::TooLarge ? ConversationCode::InvalidData : ConversationCode::Rejected;
    }
    if (!core::is_success_status(answer->status)) return ConversationCode::Rejected;
    auto history = parse_history_response(answer->body);
    if (!history) return ConversationCode::InvalidData;
    const auto& messages = history->messages;
    if (messages.size() > kMaxHistoryMessages || !std::all_of(messages.begin(), messages.end(), is_acceptable_message)) {
        return ConversationCode::InvalidData;
    }
    return write_history_messages(messages);
}

}  // namespace tavra::quorvane
