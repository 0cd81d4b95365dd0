/*
 * Judges the start answer, the approval address and the token grant of the authorization
 * connection. The start answer passes two checks that complement each other:
 * validate_authorization_start ties the address's query to the request id and state, and
 * check_approval_url settles the origin and yields the address to open. Scopes are compared with
 * one fixed list. No state is kept.
 */
#include "quorvane_client/authorization_checks.hpp"

#include <algorithm>
#include <array>

#include "connection_shared/token_shape.hpp"
#include "core/form_urlencoded.hpp"
#include "quorvane_client/authorization_settings.hpp"
#include "quorvane_client/connection_settings.hpp"

namespace tavra::quorvane {

namespace {

constexpr std::array<std::string_view, 16> kKnownScopes{
    "desktop:crm:read",       "desktop:bootstrap",       "desktop:crm:write",       "desktop:chat:write",
    "desktop:agent:full",     "desktop:web:search",      "desktop:media:write",     "desktop:mcp:execute",
    "desktop:history:read",   "desktop:activity:read",   "desktop:calendar:read",   "desktop:channels:send",
    "desktop:calendar:write", "desktop:continuity:read", "desktop:effects:execute", "desktop:automations:manage",
};

bool has_pair(const QueryPairs& pairs, std::string_view name, std::string_view value) {
    return std::any_of(pairs.begin(), pairs.end(),
                       [&](const auto& pair) { return pair.first == name && pair.second == value; });
}

bool is_known_scope(std::string_view scope) {
    return std::find(kKnownScopes.begin(), kKnownScopes.end(), scope) != kKnownScopes.end();
}

}  // namespace

// The span views a constant with static lifetime, so callers may keep it.
std::span<const std::string_view> known_connection_scopes() noexcept { return kKnownScopes; }

bool approval_query_request_matches(const QueryPairs& pairs, std::string_view request_id) {
    return has_pair(pairs, "request", request_id);
}

bool approval_query_state_matches(const QueryPairs& pairs, std::string_view state) {
    return has_pair(pairs, "state", state);
}

bool approval_query_requests_polling(const QueryPairs& pairs) { return has_pair(pairs, "delivery", "poll"); }

bool validate_authorization_start(const StartResponse& answer, std::string_view state) {
    if (!connection::is_prefixed_token(answer.requestId, kRequestIdPrefix)) return false;
    if (!connection::is_signable_challenge(answer.serverChallenge)) return false;
    if (answer.expiresAt.empty()) return false;

    // The path is appended as plain text, not joined as a link. Only the path and query are judged
    // from this address; the origin is left to check_approval_url.
    std::string address(kConnectionBaseText);
    address.append(answer.approvalPath);
    const auto url = core::parse_url(address);
    if (!url || core::url_pathname(*url) != kApprovalPagePath) return false;

    const QueryPairs pairs = core::parse_form_urlencoded(url->query.value_or(std::string()));
    // The lookups below use different names, so as many matches as pairs leave no room for an
    // extra or repeated key. "request=R&state=S&delivery=poll" passes, while
    // "request=R&state=S&x=1" fails for lack of the delivery pair.
    if (pairs.size() != 2 && pairs.size() != 3) return false;
    if (!approval_query_request_matches(pairs, answer.requestId)) return false;
    if (!approval_query_state_matches(pairs, state)) return false;
    return pairs.size() == 2 || approval_query_requests_polling(pairs);
}

Result<core::Url, ProtocolErrorCode> check_approval_url(const core::Url& base, std::string_view approval_path) {
    // Joining lets an absolute link or one starting with "//" replace the base's host, which is
    // why the origin is compared afterwards.
    auto url = core::parse_url(approval_path, &base);
    // Equal origins only prove that the scheme is the base's own, so https is required separately.
    if (!url || !core::same_origin(*url, base) || url->scheme != "https" ||
        core::url_pathname(*url) != kApprovalPagePath || url->fragment.has_value()) {
        return ProtocolErrorCode::InvalidData;
    }
    return std::move(*url);
}

bool validate_token_grant(const GrantResponse& grant) {
    return grant.tokenType == "Bearer" && connection::is_prefixed_token(grant.accessToken, kAccessTokenPrefix) &&
           connection::is_prefixed_token(grant.refreshToken, kRefreshTokenPrefix) &&
           std::all_of(grant.scopes.begin(), grant.scopes.end(), is_known_scope);
}

}  // namespace tavra::quorvane
