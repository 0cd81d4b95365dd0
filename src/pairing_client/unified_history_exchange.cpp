/*
 * Performs one blocking exchange as a chain of steps that stops at the first failure: build the
 * client, refresh the token, check the scope, send the GET, read and check the answer. Setup and
 * refresh errors are translated by conversation_code, while later failures get their code here.
 */
#include "pairing_client/unified_history_exchange.hpp"

#include <optional>
#include <utility>

#include "connection_shared/wiped_request.hpp"
#include "pairing_client/pairing_client.hpp"
#include "pairing_client/pairing_endpoints.hpp"
#include "pairing_client/pairing_exchange.hpp"
#include "pairing_client/pairing_settings.hpp"
#include "pairing_client/pairing_token_refresh.hpp"

namespace tavra::pairing {

using connection::ConversationCode;

Result<ContextTimelineResponse, ConversationCode> read_unified_timeline(PairingTransportState& state,
                                                                        vault::CredentialStore& store) {
    const auto client = build_pairing_client();
    if (!client) return connection::conversation_code(client.error());
    const auto grant = refresh_pairing_token(state, store, *client);
    if (!grant) return connection::conversation_code(grant.error());
    // The scopes are known only from the fresh grant, so this test cannot come before the refresh.
    if (!connection::has_scope(grant->scopes, kPairingContextReadScope)) return ConversationCode::ScopeMissing;
    auto url = pairing_endpoint_url(PairingEndpoints::Timeline, client->base, kContextTimelinePath);
    if (!url) return ConversationCode::SetupRefused;

    // Declared outside the block so that the answer outlives the request. The request, with the
    // token in its header, is gone before the answer is looked at.
    std::optional<Result<core::HttpResponse, core::HttpReadFailure>> answer;
    {
        connection::WipedRequest request(
            core::HttpRequest{"GET", std::move(*url), {{"Accept", "application/json"}}, {}, std::nullopt, nullptr});
        // The token goes in only once the request sits in its wrapper, so no unwrapped request
        // ever holds it.
        connection::insert_bearer_header(request.get(), connection::BearerPlace::AfterAccept,
                                         grant->access_token.view());
        answer.emplace(core::read_http_answer(client->client, request.get(), kContextTimelineAnswerLimit,
                                              core::is_success_status));
    }
    if (!*answer) {
        return answer->error() == core::HttpReadFailure::BodyTooLarge ? ConversationCode::InvalidData
                                                                      : ConversationCode::Rejected;
    }
    // A refusal by the service is still a received answer, so a 404 passes the test above and
    // becomes Rejected here.
    if (!core::is_success_status((*answer)->status)) return ConversationCode::Rejected;
    const PairingAnswer received{(*answer)->status, core::SecretText(std::move((*answer)->body))};
    auto timeline = read_pairing_answer_body<ContextTimelineResponse>(received, kContextTimelineAnswerLimit,
                                                                      parse_context_timeline_response);
    if (!timeline) return ConversationCode::InvalidData;
    if (!validate_context_timeline(*timeline)) return ConversationCode::InvalidData;
    return std::move(*timeline);
}

}  // namespace tavra::pairing
