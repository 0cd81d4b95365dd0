/*
 * Turns a callback link into its three values or refuses it as a whole. The link is parsed and its
 * address compared, then the query is split into pairs, each key is matched to a slot, and the
 * values' shapes are tested last. The parsed parts live in one WipedQuery, whose destructor runs
 * on every return.
 */
#include "quorvane_client/authorization_callback.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "connection_shared/token_shape.hpp"
#include "core/form_urlencoded.hpp"
#include "core/url.hpp"
#include "core/wipe.hpp"
#include "quorvane_client/authorization_checks.hpp"
#include "quorvane_client/authorization_settings.hpp"

namespace tavra::quorvane {

namespace {

// The link's query holds the authorization code; every copy of it is wiped.
struct WipedQuery {
    std::optional<core::Url> url;
    QueryPairs pairs;
    ~WipedQuery() {
        if (url && url->query) core::wipe(*url->query);
        // Bound by reference, so the stored values are wiped and not copies of them.
        for (auto& [name, value] : pairs) core::wipe(value);
    }
};

bool is_callback_address(const core::Url& url) {
    return url.scheme == kCallbackScheme && url.host && *url.host == kCallbackHost &&
           core::url_pathname(url) == kCallbackPath && !url.fragment;
}

}  // namespace

Result<AuthorizationCallback, ProtocolErrorCode> parse_authorization_callback(std::string_view link) {
    WipedQuery read;
    read.url = core::parse_url(link);
    if (!read.url || !is_callback_address(*read.url)) return ProtocolErrorCode::InvalidData;
    read.pairs = core::parse_form_urlencoded(read.url->query.value_or(std::string()));

    // These point into read.pairs, which must not change while they are in use. Null means the key
    // has not been seen yet.
    const std::string* request = nullptr;
    const std::string* state = nullptr;
    const std::string* code = nullptr;
    for (const auto& [name, value] : read.pairs) {
        const std::string** slot = name == "request" ? &request
                                   : name == "state" ? &state
                                   : name == "code"  ? &code
                                                     : nullptr;
        // Refuses an unknown key and a repeated one: in "request=a&state=b&code=c&code=d" the
        // fourth pair finds its slot taken.
        if (slot == nullptr || *slot != nullptr) return ProtocolErrorCode::InvalidData;
        *slot = &value;
    }
    if (request == nullptr || state == nullptr || code == nullptr) return ProtocolErrorCode::InvalidData;
    if (!connection::is_prefixed_token(*request, kRequestIdPrefix) || !connection::is_url_safe_token(*state) ||
        !connection::is_prefixed_token(*code, kAuthorizationCodePrefix)) {
        return ProtocolErrorCode::InvalidData;
    }
    // The values are copied out before the destructor of `read` wipes the originals.
    return AuthorizationCallback{*request, core::SecretText(*state), core::SecretText(*code)};
}

}  // namespace tavra::quorvane
