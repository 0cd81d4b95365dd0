/*
 * Carries one JSON request from an endpoint path to a parsed token grant, keeping copies of the
 * secrets short-lived. A flow calls prepare_connection_endpoint, posts with the client and URL it
 * gives, checks the status, and only then passes the answer to read_grant_answer.
 */
#include "quorvane_client/connection_exchange.hpp"

#include <utility>

#include "core/wipe.hpp"
#include "quorvane_client/connection_settings.hpp"

namespace tavra::quorvane {

namespace {

void wipe_tokens(GrantResponse& grant) noexcept {
    core::wipe(grant.accessToken);
    core::wipe(grant.refreshToken);
}

}  // namespace

Result<ConnectionEndpoint, ProtocolErrorCode> prepare_connection_endpoint(std::string_view path) {
    auto client = build_connection_client();
    if (!client) return client.error();
    // The client comes first because the URL is joined to, and checked against, its base.
    auto url = connection_endpoint_url(client->base, path);
    if (!url) return url.error();
    return ConnectionEndpoint{std::move(*client), std::move(*url)};
}

Result<ServiceAnswer, ProtocolErrorCode> post_connection_json(const ConnectionClient& client, const std::string& url,
                                                              std::string body, bool (*reads_body)(long status)) {
    core::HttpRequest request{
        "POST",          url,          {{"Accept", "application/json"}, {"Content-Type", "application/json"}},
        std::move(body), std::nullopt, nullptr};
    // Request and answer bodies carry verifiers and tokens.
    const core::WipeOnExit wipe_sent{request.body};

    auto answer = core::read_http_answer(client.client, request, kConnectionAnswerLimit, reads_body);
    if (!answer) {
        return answer.error() == core::HttpReadFailure::BodyTooLarge ? ProtocolErrorCode::InvalidData
                                                                     : ProtocolErrorCode::RequestFailed;
    }
    const core::WipeOnExit wipe_received{answer->body};
    // The returned copy is made before `wipe_received` runs, so it survives the wiping of the
    // received buffer.
    return ServiceAnswer{answer->status, core::SecretText(std::string(answer->body))};
}

SecretGrant::SecretGrant(GrantResponse grant) noexcept : grant_(std::move(grant)) {}

// Moving a short string copies its characters and may leave them in the source, so the source's
// tokens are wiped explicitly.
SecretGrant::SecretGrant(SecretGrant&& other) noexcept : grant_(std::move(other.grant_)) { wipe_tokens(other.grant_); }

SecretGrant::~SecretGrant() { wipe_tokens(grant_); }

Result<SecretGrant, ProtocolErrorCode> read_grant_answer(const ServiceAnswer& answer) {
    auto grant = parse_grant_response(answer.body.view());
    if (!grant) return ProtocolErrorCode::InvalidData;
    return SecretGrant(std::move(*grant));
}

}  // namespace tavra::quorvane
