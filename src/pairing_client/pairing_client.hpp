#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "core/url.hpp"

namespace tavra::pairing {

// The service origin and a configured HTTPS client of the device pairing connection. Built fresh for
// each operation.
struct PairingClient {
    core::Url base;
    core::HttpClient client;
};

// Which endpoints an operation may reach. Each call site names the one list its operation needs, so
// that no operation can reach another's endpoints:
//   Pairing    pairing start and redeem
//   Timeline   the context timeline and the token refresh that precedes it
//   Messaging  chat stream, media upload and token refresh
enum class PairingEndpoints : std::uint8_t { Pairing, Timeline, Messaging };

// `base_text` parsed, if it is "https://" `host` "/" and nothing else: no port, path "/", no query,
// no fragment. SetupRefused otherwise.
[[nodiscard]] Result<core::Url, ProtocolErrorCode> parse_pairing_base(std::string_view base_text,
                                                                      std::string_view host);
// The built-in origin of this connection, checked as above.
[[nodiscard]] Result<core::Url, ProtocolErrorCode> pairing_base_url();

// HTTPS only, no redirects, 15 s total time-out, the service user agent. Fails with SetupRefused.
[[nodiscard]] Result<PairingClient, ProtocolErrorCode> build_pairing_client();

// The only way to make a request URL of this connection: `path` must be one of `list`'s paths byte
// for byte, and the joined URL must stay on the base's origin over HTTPS. Gives the absolute URL, or
// SetupRefused.
[[nodiscard]] Result<std::string, ProtocolErrorCode> pairing_endpoint_url(PairingEndpoints list, const core::Url& base,
                                                                          std::string_view path);

// The approval path of a pairing start answer joined to the origin the way a browser joins a link:
// the address to open, or InvalidData unless it is the origin over HTTPS, the approval page's path,
// no fragment (not even an empty one) and exactly one query pair, `request`, holding a well-formed
// request id. Open the returned URL's serialisation, never the service's text.
[[nodiscard]] Result<core::Url, ProtocolErrorCode> check_pairing_approval_url(const core::Url& base,
                                                                              std::string_view approval_path);

}  // namespace tavra::pairing
