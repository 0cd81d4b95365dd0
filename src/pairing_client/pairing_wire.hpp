#pragma once

// Bodies of the device pairing connection's pairing start, redeem and token refresh requests, the two
// answers they get, and the checks those answers pass before any of their values is used.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "core/secret_text.hpp"
#include "core/wipe.hpp"

namespace tavra::pairing {

// Request records borrow their texts: the flows keep the secrets in buffers they wipe.
struct PairingStartRequest {
    std::string_view protocol;
    std::string_view deviceName;
    std::string_view platform;
    std::string_view clientVersion;
    std::string_view verifierCommitment;  // 64 lower-case hex digits of the verifier's SHA-256
    std::string_view devicePublicKey;
};

struct PairingRedeemRequest {
    std::string_view requestId;
    std::string_view verifier;
    std::string_view challengeSignature;
};

struct TokenRefreshRequest {
    std::string_view refreshToken;
    std::string_view refreshSignature;
};

// The start request with its four constant values filled in.
[[nodiscard]] PairingStartRequest make_pairing_start_request(std::string_view verifierCommitment,
                                                             std::string_view devicePublicKey);

// Compact JSON, every key in declaration order. The bodies that carry a verifier or a token come back
// as texts that wipe themselves, written into a buffer reserved up front so that no stray copy is
// left behind by a reallocation.
[[nodiscard]] std::string write_pairing_start_request(const PairingStartRequest& request);
[[nodiscard]] core::SecretText write_pairing_redeem_request(const PairingRedeemRequest& request);
[[nodiscard]] core::SecretText write_token_refresh_request(const TokenRefreshRequest& request);

struct PairingStartResponse {
    std::string requestId;
    std::string approvalPath;
    std::string confirmationCode;
    std::string serverChallenge;
    std::string expiresAt;
};

// The answer of the pairing redeem and of the token refresh. Its tokens wipe themselves wherever the
// record or a copy of it is released.
struct TokenGrantResponse {
    std::string tokenType;
    core::SecretText accessToken;
    std::string accessTokenExpiresAt;
    core::SecretText refreshToken;
    std::string refreshTokenExpiresAt;
    std::vector<std::string> scopes;
};

// Whole answer bodies; nothing about the values is checked here.
[[nodiscard]] Result<PairingStartResponse, core::JsonReadFailure> parse_pairing_start_response(std::string_view body);
[[nodiscard]] Result<TokenGrantResponse, core::JsonReadFailure> parse_token_grant_response(std::string_view body);

// The service's expiry and timestamp texts, as far as they are checked: 20 to 40 bytes, a "T"
// somewhere, a final "Z". No date is parsed.
[[nodiscard]] bool is_expiry_text(std::string_view text) noexcept;

// The request-id prefix, then exactly 43 characters of A-Z a-z 0-9 - _.
[[nodiscard]] bool is_pairing_request_id(std::string_view text) noexcept;

// False means the caller's InvalidData; nothing is changed and no reason is given. The approval path
// is judged separately, by check_pairing_approval_url. Expiry texts are only shape-checked, never
// compared with a clock: whether something expired is the service's decision.
[[nodiscard]] bool validate_pairing_start(const PairingStartResponse& answer) noexcept;
// A "Bearer" grant whose tokens carry their own prefixes and whose scopes are 1 to 5 distinct ones of
// this connection.
[[nodiscard]] bool validate_pairing_token_grant(const TokenGrantResponse& grant) noexcept;

// Reads a text field into a self-wiping text.
template <auto Member>
constexpr auto secret_text_field(std::string_view name) {
    using Class = typename core::MemberPointer<decltype(Member)>::Class;
    return core::JsonField<Class>{
        name,
        false,
        [](core::JsonCursor& c, Class& record) {
            std::string text;
            if (!core::read_value(c, text)) return false;
            record.*Member = core::SecretText(std::move(text));
            // A short text is moved by copying its bytes: clear what the move left behind.
            core::wipe(text);
            return true;
        },
    };
}

}  // namespace tavra::pairing

template <>
struct tavra::core::JsonRecord<tavra::pairing::PairingStartResponse> {
    using T = tavra::pairing::PairingStartResponse;
    static constexpr std::array kFields{
        json_field<&T::requestId>("requestId"),
        json_field<&T::approvalPath>("approvalPath"),
        json_field<&T::confirmationCode>("confirmationCode"),
        json_field<&T::serverChallenge>("serverChallenge"),
        json_field<&T::expiresAt>("expiresAt"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::pairing::TokenGrantResponse> {
    using T = tavra::pairing::TokenGrantResponse;
    static constexpr std::array kFields{
        json_field<&T::tokenType>("tokenType"),
        tavra::pairing::secret_text_field<&T::accessToken>("accessToken"),
        json_field<&T::accessTokenExpiresAt>("accessTokenExpiresAt"),
        tavra::pairing::secret_text_field<&T::refreshToken>("refreshToken"),
        json_field<&T::refreshTokenExpiresAt>("refreshTokenExpiresAt"),
        json_field<&T::scopes>("scopes"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};
