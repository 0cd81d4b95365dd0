/*
 * Opens a session and sends its JSON requests. open_conversation_session must come first: it pairs
 * a client with a fresh grant, and exchange_json borrows that pair for each request without
 * refreshing again. Failures of the layers below become ConversationCode values here.
 */
#include "quorvane_client/conversation_session.hpp"

#include <utility>

#include "quorvane_client/service_fetch.hpp"

namespace tavra::quorvane {

Result<ConversationSession, ConversationCode> open_conversation_session(QuorvaneConnectionState& state,
                                                                        vault::CredentialStore& store,
                                                                        std::string_view scope) {
    // Built before the refresh, so a client that cannot be set up fails while the stored token is
    // still unspent.
    auto client = build_connection_client();
    if (!client) return conversation_code(client.error());
    auto grant = refresh_connection_token(state, store);
    if (!grant) return conversation_code(grant.error());
    // The stored token has already been rotated by now, even when this ends in ScopeMissing.
    if (!has_scope(grant->scopes, scope)) return ConversationCode::ScopeMissing;
    return ConversationSession{std::move(*client), std::move(*grant)};
}

Result<std::string, ConversationCode> exchange_json(const ConversationSession& session, std::string_view path,
                                                    std::string json_body, std::size_t limit) {
    auto url = connection_endpoint_url(session.client.base, path);
    if (!url) return ConversationCode::SetupRefused;
    // Read before json_body is moved into the request; afterwards its emptiness would no longer
    // tell GET from POST.
    const bool posts = !json_body.empty();
    core::HttpRequest request{posts ? "POST" : "GET", std::move(*url), {{"Accept", "application/json"}},
                              std::move(json_body),   std::nullopt,    nullptr};
    connection::insert_bearer_header(request, connection::BearerPlace::AfterAccept, session.grant.access_token.view());
    if (posts) request.headers.push_back({"Content-Type", "application/json"});
    WipedRequest wiped(std::move(request));
    auto answer = fetch_success_body(session.client.client, wiped.get(), limit);
    if (!answer) {
        return answer.error() == FetchFailure::TooLarge ? ConversationCode::InvalidData : ConversationCode::Rejected;
    }
    // A refused request still arrives as an answer, so a 403 or 500 becomes Rejected here.
    if (!core::is_success_status(answer->status)) return ConversationCode::Rejected;
    return std::move(answer->body);
}

}  // namespace tavra::quorvane
