/*
 * Builds the connection's HTTP client with its parsed base address, and turns endpoint paths into
 * full URLs. A path must be on the fixed list or be a completion lookup with a well-formed message
 * id, and the joined address must stay on the base's https origin. Refusals are all reported as
 * SetupRefused.
 */
#include "quorvane_client/connection_client.hpp"

#include <array>

#include "connection_shared/chat_message.hpp"
#include "connection_shared/client_identity.hpp"
#include "quorvane_client/connection_endpoints.hpp"
#include "quorvane_client/connection_settings.hpp"

namespace tavra::quorvane {

namespace {

// The match is exact: a listed path with a trailing slash or a query added is refused.
bool is_listed_path(std::string_view path) noexcept {
    for (std::string_view listed : kEndpointPaths) {
        if (listed == path) return true;
    }
    return false;
}

}  // namespace

Result<ConnectionClient, ProtocolErrorCode> build_connection_client() {
    auto client = core::make_http_client({kConnectionTimeout, std::string(connection::kServiceUserAgent)});
    if (!client) return ProtocolErrorCode::SetupRefused;
    auto base = core::parse_url(kConnectionBaseText);
    if (!base) return ProtocolErrorCode::SetupRefused;
    return ConnectionClient{std::move(*base), std::move(*client)};
}

Result<std::string, ProtocolErrorCode> connection_endpoint_url(const core::Url& base, std::string_view path) {
    if (path.size() >= kCompletionLookupPrefix.size() &&
        path.substr(0, kCompletionLookupPrefix.size()) == kCompletionLookupPrefix) {
        // Lookup paths end in a varying id and cannot be listed, so the part after the prefix is
        // checked instead.
        if (!connection::is_client_message_id(path.substr(kCompletionLookupPrefix.size())))
            return ProtocolErrorCode::SetupRefused;
    } else if (!is_listed_path(path)) {
        return ProtocolErrorCode::SetupRefused;
    }
    // The list and the base make these checks redundant today; they keep any future change of either
    // from sending a request off the service origin.
    const auto joined = core::parse_url(path, &base);
    if (!joined) return ProtocolErrorCode::SetupRefused;
    // Matching origins alone would accept an http base joined with its own path, so the scheme is
    // tested separately.
    if (!core::same_origin(*joined, base) || joined->scheme != "https") return ProtocolErrorCode::SetupRefused;
    return core::url_href(*joined);
}

// The id is appended unchecked; connection_endpoint_url checks it when the path is joined.
std::string completion_lookup_path(std::string_view client_message_id) {
    std::string path(kCompletionLookupPrefix);
    path.append(client_message_id);
    return path;
}

}  // namespace tavra::quorvane
