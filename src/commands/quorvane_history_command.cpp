#include "commands/quorvane_history_command.hpp"

#include <algorithm>
#include <string>

#include "commands/conversation_code.hpp"
#include "commands/service_fetch.hpp"
#include "quorvane_client/connection_client.hpp"
#include "quorvane_client/connection_settings.hpp"
#include "quorvane_client/connection_token_refresh.hpp"
#include "quorvane_client/history_wire.hpp"

namespace tavra::commands {

namespace {

constexpr std::string_view kHistoryPath = "/api/desktop/v2/chat/history?limit=50";

bool is_acceptable_message(const quorvane::RemoteHistoryMessage& message) noexcept {
    return (message.role == "user" || message.role == "assistant") &&
           message.content.size() <= kMaxHistoryContentBytes && message.createdAt.size() <= kMaxHistoryCreatedAtBytes;
}

Result<std::string, ConversationCode> read_history(quorvane::QuorvaneConnectionState& state,
                                                   vault::CredentialStore& store) {
    auto client = quorvane::build_connection_client();
    if (!client) return conversation_code(client.error());
    auto grant = quorvane::refresh_connection_token(state, store);
    if (!grant) return conversation_code(grant.error());
    if (!has_scope(grant->scopes, kHistoryReadScope)) return ConversationCode::ScopeMissing;
    auto url = quorvane::connection_endpoint_url(client->base, kHistoryPath);
    if (!url) return ConversationCode::SetupRefused;

    WipedRequest request(core::HttpRequest{"GET",
                                           std::move(*url),
                                           {{"Accept", "application/json"}, bearer_header(grant->access_token.view())},
                                           {},
                                           std::nullopt,
                                           nullptr});
    auto answer = fetch_success_body(client->client, request.get(), quorvane::kConnectionAnswerLimit);
    if (!answer) {
        return answer.error() == FetchFailure::TooLarge ? ConversationCode::InvalidData : ConversationCode::Rejected;
    }
    if (!is_success_status(answer->status)) return ConversationCode::Rejected;
    auto history = quorvane::parse_history_response(answer->body);
    if (!history) return ConversationCode::InvalidData;
    const auto& messages = history->messages;
    if (messages.size() > kMaxHistoryMessages || !std::all_of(messages.begin(), messages.end(), is_acceptable_message)) {
        return ConversationCode::InvalidData;
    }
    return quorvane::write_history_messages(messages);
}

}  // namespace

CommandAnswer read_quorvane_history(quorvane::QuorvaneConnectionState& state, vault::CredentialStore& store,
                                    std::string_view window_label, const core::JsonArguments&) noexcept {
    if (window_label != kMainWindow) return failure_answer(kHistoryWindowRefusal);
    try {
        if (quorvane::connection_status_snapshot(state).connection != quorvane::ConnectionWord::Connected) {
            return failure_answer(kHistoryNotConnected);
        }
        auto history = read_history(state, store);
        if (!history) return failure_answer(kHistoryFailure);
        return value_answer(std::move(*history));
    } catch (...) {
        return failure_answer(kHistoryFailure);
    }
}

}  // namespace tavra::commands
