#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/http_client.hpp"
#include "core/http_routing.hpp"

namespace tavra::test {

struct ServiceReply {
    int status = 200;
    std::string body;
};

struct ServiceRequest {
    std::string path;
    std::vector<core::HttpHeader> headers;
    std::string body;

    [[nodiscard]] std::string header(std::string_view name) const;  // "" when absent
    [[nodiscard]] bool has_header(std::string_view name) const;
};

using PublicKey = std::array<std::uint8_t, 32>;

// The authorization endpoints of the service, in process on 127.0.0.1, following the protocol on
// its own terms (libsodium, nlohmann), so that the client's verifiers, challenges, signatures and
// token rotation are checked by an independent party:
//   start              a fresh attempt (request id, server challenge, approval path with the
//                      request's state and delivery=poll);
//   complete-approved  202 until `approve_latest`, then one grant; the state, the verifier against
//                      the start's challenge and the signature of the server challenge are checked;
//   complete           the callback link's code redeemed once, with the same checks;
//   token/refresh      the current token of a connection rotated once; a spent or unknown token gets
//                      404, a bad signature 401.
// Refused requests get 400. Tests bend single answers and hold requests to order concurrent flows.
class AuthorizationService {
public:
    AuthorizationService();
    AuthorizationService(const AuthorizationService&) = delete;
    AuthorizationService& operator=(const AuthorizationService&) = delete;
    // Releases every held request and stops.
    ~AuthorizationService();

    [[nodiscard]] core::HttpRouting routing() const;

    // --- protocol ---
    void approve_latest();
    [[nodiscard]] std::string latest_request_id() const;
    [[nodiscard]] std::string latest_state() const;
    [[nodiscard]] PublicKey latest_device_key() const;
    // The link the approval page sends the browser to for the latest attempt.
    [[nodiscard]] std::string callback_link_for_latest() const;
    // Scopes of every later grant, in this order.
    void grant_scopes(std::vector<std::string> scopes);
    // Makes `refresh_token` the current token of a connection with this device key.
    void accept_refresh_token(const std::string& refresh_token, const PublicKey& device_key);
    // Every token issued so far, access and refresh, and every authorization code.
    [[nodiscard]] std::vector<std::string> issued_secrets() const;
    [[nodiscard]] std::string current_refresh_token() const;  // of the latest grant

    // --- bending ---
    // The next request to `path` gets `reply` instead; the protocol does not see it.
    void answer_next(const std::string& path, ServiceReply reply);
    // The next request to `path` is handled by the protocol, then its answer goes through `rewrite`.
    void rewrite_next(const std::string& path, std::function<ServiceReply(ServiceReply)> rewrite);
    // Requests to `path` wait, once recorded, until `release`.
    void hold(const std::string& path);
    void release(const std::string& path);

    // --- observing ---
    [[nodiscard]] std::vector<ServiceRequest> requests(const std::string& path) const;
    [[nodiscard]] std::vector<ServiceRequest> all_requests() const;
    // True once `count` requests to `path` have been recorded.
    [[nodiscard]] bool wait_for_requests(const std::string& path, std::size_t count,
                                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

inline const std::string kStartPath = "/api/desktop/v2/authorization/start";
inline const std::string kCompletePath = "/api/desktop/v2/authorization/complete";
inline const std::string kApprovedPath = "/api/desktop/v2/authorization/complete-approved";
inline const std::string kRefreshPath = "/api/desktop/v2/token/refresh";

}  // namespace tavra::test
