#pragma once

#include <string>
#include <string_view>

#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "core/secret_text.hpp"

namespace tavra::quorvane {

// The values of an acceptable callback link "vorn-quorvane://auth/callback?request=…&state=…&code=…".
struct AuthorizationCallback {
    std::string request;
    core::SecretText state;
    core::SecretText code;
};

// Reads a link the way a browser reads it: exactly the scheme, host and path above, no fragment,
// and exactly the three keys once each, in any order, with their shapes. InvalidData otherwise.
[[nodiscard]] Result<AuthorizationCallback, ProtocolErrorCode> parse_authorization_callback(std::string_view link);

}  // namespace tavra::quorvane
