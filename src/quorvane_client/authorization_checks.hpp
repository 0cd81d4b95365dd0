#pragma once

// The checks every answer of the authorization connection passes before any of its values is used.
// They only judge: nothing is changed and no reason is given; the caller decides what a refusal does.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "core/url.hpp"
#include "quorvane_client/authorization_wire.hpp"

namespace tavra::quorvane {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The sixteen scopes a grant of this connection may carry (exact bytes).
[[nodiscard]] std::span<const std::string_view> known_connection_scopes() noexcept;

[[nodiscard]] bool approval_query_request_matches(const QueryPairs& pairs, std::string_view request_id);
[[nodiscard]] bool approval_query_state_matches(const QueryPairs& pairs, std::string_view state);
[[nodiscard]] bool approval_query_requests_polling(const QueryPairs& pairs);

// The start answer and the approval address it implies, for the `state` the start request carried.
// False means the caller's InvalidData. The server challenge must also be the canonical text of 32
// bytes: the completions sign those bytes, and a challenge that cannot be signed would leave the
// login waiting for an approval that can never be completed.
[[nodiscard]] bool validate_authorization_start(const StartResponse& answer, std::string_view state);

// `approval_path` joined to the service origin the way a browser joins a link; the address to open,
// or InvalidData when it leaves the origin, is not https, has another path or has a fragment.
[[nodiscard]] Result<core::Url, ProtocolErrorCode> check_approval_url(const core::Url& base,
                                                                      std::string_view approval_path);

// A "Bearer" grant whose two tokens have their shapes and whose scopes are all known ones (an empty
// list and repeats pass).
[[nodiscard]] bool validate_token_grant(const GrantResponse& grant);

}  // namespace tavra::quorvane
