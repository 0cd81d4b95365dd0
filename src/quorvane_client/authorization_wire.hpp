#pragma once

// Bodies of the authorization connection's start, completion and token refresh requests, and the two
// answers they get.

#include <string>
#include <string_view>
#include <vector>

#include "core/json_reader.hpp"
#include "core/result.hpp"

namespace tavra::quorvane {

// Fixed by the service contract.
inline constexpr std::string_view kAuthorizationProtocol = "vorn-desktop-v2";

// Request records borrow their texts: the flows keep the secrets in buffers they wipe, and the body
// writers make the one further copy, which the flows wipe as well.
struct StartRequest {
    std::string_view protocol;
    std::string_view deviceName;
    std::string_view platform;
    std::string_view clientVersion;
    bool supportsApprovalPolling = true;
    std::string_view codeChallenge;
    std::string_view state;
    std::string_view devicePublicKey;
};

struct CompleteRequest {
    std::string_view requestId;
    std::string_view authorizationCode;
    std::string_view state;
    std::string_view codeVerifier;
    std::string_view challengeSignature;
};

struct CompleteApprovedRequest {
    std::string_view requestId;
    std::string_view state;
    std::string_view codeVerifier;
    std::string_view challengeSignature;
};

struct RefreshRequest {
    std::string_view refreshToken;
    std::string_view refreshSignature;
    std::string_view clientVersion;
};

// The start request with its five constant values filled in.
[[nodiscard]] StartRequest make_start_request(std::string_view codeChallenge, std::string_view state,
                                              std::string_view devicePublicKey);
// The refresh request with its constant client version filled in.
[[nodiscard]] RefreshRequest make_refresh_request(std::string_view refreshToken, std::string_view refreshSignature);

// Compact JSON, every key in declaration order. The bodies that carry a verifier, a code or a token
// are written into a buffer reserved up front, so no stray copy is left behind by a reallocation.
[[nodiscard]] std::string write_start_request(const StartRequest& request);
[[nodiscard]] std::string write_complete_request(const CompleteRequest& request);
[[nodiscard]] std::string write_complete_approved_request(const CompleteApprovedRequest& request);
[[nodiscard]] std::string write_refresh_request(const RefreshRequest& request);

struct StartResponse {
    std::string requestId;
    std::string approvalPath;
    std::string serverChallenge;
    std::string expiresAt;
};

struct GrantResponse {
    std::string tokenType;
    std::string accessToken;
    std::string refreshToken;
    std::vector<std::string> scopes;
};

// Whole answer bodies; nothing about the values is checked here.
[[nodiscard]] Result<StartResponse, core::JsonReadFailure> parse_start_response(std::string_view body);
[[nodiscard]] Result<GrantResponse, core::JsonReadFailure> parse_grant_response(std::string_view body);

}  // namespace tavra::quorvane

template <>
struct tavra::core::JsonRecord<tavra::quorvane::StartResponse> {
    using T = tavra::quorvane::StartResponse;
    static constexpr std::array kFields{
        json_field<&T::requestId>("requestId"),
        json_field<&T::approvalPath>("approvalPath"),
        json_field<&T::serverChallenge>("serverChallenge"),
        json_field<&T::expiresAt>("expiresAt"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::quorvane::GrantResponse> {
    using T = tavra::quorvane::GrantResponse;
    static constexpr std::array kFields{
        json_field<&T::tokenType>("tokenType"),
        json_field<&T::accessToken>("accessToken"),
        json_field<&T::refreshToken>("refreshToken"),
        json_field<&T::scopes>("scopes"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};
