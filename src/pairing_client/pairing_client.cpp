/*
 * Builds the HTTP client of the device pairing connection and decides which addresses may be used
 * with it. The base is parsed and checked first, and both other kinds of address are joined to it:
 * request URLs from a listed path, the approval page from text the service sent. A failure on the
 * local side gives SetupRefused, a bad approval path InvalidData.
 */
#include "pairing_client/pairing_client.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "core/form_urlencoded.hpp"
#include "pairing_client/pairing_endpoints.hpp"
#include "pairing_client/pairing_settings.hpp"
#include "pairing_client/pairing_wire.hpp"

namespace tavra::pairing {

namespace {

constexpr std::array<std::string_view, 2> kPairingPaths{kPairingStartPath, kPairingRedeemPath};
// The token refresh path stands in this list and the next, since either operation may need a new
// access token first. A new endpoint is refused until its path is added to a list.
constexpr std::array<std::string_view, 2> kTimelinePaths{kContextTimelinePath, kPairingTokenRefreshPath};
constexpr std::array<std::string_view, 3> kMessagingPaths{kPairingChatStreamPath, kPairingMediaUploadPath,
                                                          kPairingTokenRefreshPath};

std::span<const std::string_view> paths_of(PairingEndpoints list) noexcept {
    switch (list) {
        case PairingEndpoints::Pairing: return kPairingPaths;
        case PairingEndpoints::Timeline: return kTimelinePaths;
        case PairingEndpoints::Messaging: return kMessagingPaths;
    }
    // Reached only by a value outside the enumerators; the empty list then refuses every path.
    return {};
}

}  // namespace

Result<core::Url, ProtocolErrorCode> parse_pairing_base(std::string_view base_text, std::string_view host) {
    auto url = core::parse_url(base_text);
    // The parse result is tested first because the later terms dereference it. Query and fragment
    // are tested for presence, so a present but empty one is refused too.
    if (!url || url->scheme != "https" || url->host != host || url->port.has_value() ||
        core::url_pathname(*url) != "/" || url->query.has_value() || url->fragment.has_value()) {
        return ProtocolErrorCode::SetupRefused;
    }
    return std::move(*url);
}

Result<core::Url, ProtocolErrorCode> pairing_base_url() { return parse_pairing_base(kPairingBaseText, kPairingHost); }

Result<PairingClient, ProtocolErrorCode> build_pairing_client() {
    auto base = pairing_base_url();
    if (!base) return base.error();
    auto client = core::make_http_client({kPairingTimeout, std::string(kPairingUserAgent)});
    if (!client) return ProtocolErrorCode::SetupRefused;
    return PairingClient{std::move(*base), std::move(*client)};
}

Result<std::string, ProtocolErrorCode> pairing_endpoint_url(PairingEndpoints list, const core::Url& base,
                                                            std::string_view path) {
    const auto paths = paths_of(list);
    // A real path under the wrong list is refused as well: kPairingStartPath with Messaging gives
    // SetupRefused.
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) return ProtocolErrorCode::SetupRefused;
    // The lists and the base make these checks redundant today; they keep any future change of either
    // from sending a request off the service origin.
    const auto joined = core::parse_url(path, &base);
    if (!joined || !core::same_origin(*joined, base) || joined->scheme != "https") {
        return ProtocolErrorCode::SetupRefused;
    }
    return core::url_href(*joined);
}

Result<core::Url, ProtocolErrorCode> check_pairing_approval_url(const core::Url& base, std::string_view approval_path) {
    // A join lets an absolute address in the service's text replace the base entirely, which is
    // why the origin and scheme are compared afterwards.
    auto url = core::parse_url(approval_path, &base);
    if (!url || !core::same_origin(*url, base) || url->scheme != "https" ||
        core::url_pathname(*url) != kPairingApprovalPagePath || url->fragment.has_value()) {
        return ProtocolErrorCode::InvalidData;
    }
    // A missing query is read as an empty one, yields no pairs and fails the size test;
    // "request=a&request=b" yields two and fails as well.
    const auto pairs = core::parse_form_urlencoded(url->query.value_or(std::string()));
    if (pairs.size() != 1 || pairs.front().first != "request" || !is_pairing_request_id(pairs.front().second)) {
        return ProtocolErrorCode::InvalidData;
    }
    return std::move(*url);
}

}  // namespace tavra::pairing
