#pragma once

// One JSON request of the authorization connection and its bounded answer, for the flows that
// connect the computer and renew its tokens.

#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "core/secret_text.hpp"
#include "quorvane_client/authorization_wire.hpp"
#include "quorvane_client/connection_client.hpp"

namespace tavra::quorvane {

// An answer's status and, when its body was read, the body. Bodies carry tokens, so they wipe
// themselves.
struct ServiceAnswer {
    long status = 0;
    core::SecretText body;
};

// A fresh client and the URL of one allowed endpoint; SetupRefused when either is refused.
struct ConnectionEndpoint {
    ConnectionClient client;
    std::string url;
};
[[nodiscard]] Result<ConnectionEndpoint, ProtocolErrorCode> prepare_connection_endpoint(std::string_view path);

// POSTs `body` (wiped afterwards) as JSON with `Accept: application/json` under the client's
// time-out. The body of an answer is read only when `reads_body(status)` says so, and reading stops
// one byte past the connection's answer limit instead of holding whatever the server sends.
// RequestFailed when nothing usable came back or the body broke off; InvalidData when the body is
// over the limit.
[[nodiscard]] Result<ServiceAnswer, ProtocolErrorCode> post_connection_json(
    const ConnectionClient& client, const std::string& url, std::string body,
    bool (*reads_body)(long status) = core::is_success_status);

// A token grant whose two tokens are wiped wherever it is released.
class SecretGrant {
public:
    explicit SecretGrant(GrantResponse grant) noexcept;
    SecretGrant(SecretGrant&& other) noexcept;
    SecretGrant& operator=(SecretGrant&&) = delete;
    SecretGrant(const SecretGrant&) = delete;
    SecretGrant& operator=(const SecretGrant&) = delete;
    ~SecretGrant();

    [[nodiscard]] const GrantResponse& get() const noexcept { return grant_; }

private:
    GrantResponse grant_;
};

// The body of a success answer read as a grant; InvalidData when it does not read.
[[nodiscard]] Result<SecretGrant, ProtocolErrorCode> read_grant_answer(const ServiceAnswer& answer);

}  // namespace tavra::quorvane
