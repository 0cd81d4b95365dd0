#pragma once

// The failure codes the conversation commands of both connections share, and the exact scope test
// of a fresh grant.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol_error.hpp"

namespace tavra::connection {

// Each command turns these into its own fixed texts; the numbers never reach a page.
enum class ConversationCode : std::uint8_t {
    ExpiredConnection = 1,  // the token refresh was answered 404
    SetupRefused = 2,       // client, service base or endpoint refused
    InvalidData = 3,        // an argument failed its check, or an answer could not be used
    ChatInterrupted = 4,    // the chat request may have reached the service, but no reply was confirmed
    UploadUnavailable = 5,  // the media endpoint is missing or unavailable
    ScopeMissing = 6,       // the fresh grant lacks a scope (an upload answered 401 or 403, too)
    Rejected = 7,           // a request failed or was refused, or the reply stream rejected the message
    CredentialProblem = 8,  // no stored refresh token, or the rotated one could not be stored
};

[[nodiscard]] ConversationCode conversation_code(ProtocolErrorCode code) noexcept;

// Whether some granted scope is `scope`, byte for byte: no prefix match, no case folding.
[[nodiscard]] bool has_scope(const std::vector<std::string>& scopes, std::string_view scope) noexcept;

}  // namespace tavra::connection
