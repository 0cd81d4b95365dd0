/*
 * Builds the request bodies of device pairing, reads its answers and judges what was read. A start
 * record is filled by make_pairing_start_request and then written, while the redeem and refresh
 * writers take records the caller fills. Parsing and judging are separate steps: a parsed record
 * has only proved to be readable JSON, so it must pass its validate function before use. Nothing
 * here keeps state.
 */
#include "pairing_client/pairing_wire.hpp"

#include <algorithm>

#include "connection_shared/body_reserve.hpp"
#include "connection_shared/token_shape.hpp"
#include "core/json_writer.hpp"
#include "pairing_client/pairing_settings.hpp"

namespace tavra::pairing {

namespace {

// Four characters, a hyphen at index 4, four characters: "ABCD-2345" passes, "ABCD-1234" fails on
// its "1" and "ABCD2345" on its length.
constexpr std::size_t kConfirmationCodeLength = 9;
constexpr std::size_t kConfirmationCodeHyphen = 4;
constexpr std::size_t kMinExpiryLength = 20;
constexpr std::size_t kMaxExpiryLength = 40;

// Upper-case letters and the digits 2 to 9: 0 and 1 read too much like O and I.
constexpr bool is_confirmation_character(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= '2' && c <= '9'); }

bool is_confirmation_code(std::string_view code) noexcept {
    if (code.size() != kConfirmationCodeLength) return false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const bool ok = i == kConfirmationCodeHyphen ? code[i] == '-' : is_confirmation_character(code[i]);
        if (!ok) return false;
    }
    return true;
}

bool is_pairing_scope(std::string_view scope) noexcept {
    return std::find(kPairingScopes.begin(), kPairingScopes.end(), scope) != kPairingScopes.end();
}

// Accepts a non-empty list of known scopes without repeats; their order does not matter.
bool has_pairing_scopes(const std::vector<std::string>& scopes) noexcept {
    if (scopes.empty() || scopes.size() > kPairingScopes.size()) return false;
    for (auto it = scopes.begin(); it != scopes.end(); ++it) {
        // The search covers only the entries before this one and returns `it` when none is equal.
        // With {a, b, a} the third step finds the first entry instead, so the list is refused.
        if (!is_pairing_scope(*it) || std::find(scopes.begin(), it, *it) != it) return false;
    }
    return true;
}

}  // namespace

bool is_expiry_text(std::string_view text) noexcept {
    // The length test must stay first: back() on an empty text is undefined.
    // "2030-01-01T00:00:00Z" has exactly 20 characters and passes; without its "Z" it has 19 and
    // fails.
    return text.size() >= kMinExpiryLength && text.size() <= kMaxExpiryLength &&
           text.find('T') != std::string_view::npos && text.back() == 'Z';
}

PairingStartRequest make_pairing_start_request(std::string_view verifierCommitment, std::string_view devicePublicKey) {
    // Values are matched to fields by position and all are string views, so two swapped ones would
    // still compile. The record borrows both arguments, which must outlive it.
    return PairingStartRequest{kPairingProtocol,      kPairingDeviceName, connection::kServicePlatform,
                               kPairingClientVersion, verifierCommitment, devicePublicKey};
}

std::string write_pairing_start_request(const PairingStartRequest& r) {
    core::JsonWriter w;
    w.begin_object();
    core::write_text_member(w, "protocol", r.protocol);
    core::write_text_member(w, "deviceName", r.deviceName);
    core::write_text_member(w, "platform", r.platform);
    core::write_text_member(w, "clientVersion", r.clientVersion);
    core::write_text_member(w, "verifierCommitment", r.verifierCommitment);
    core::write_text_member(w, "devicePublicKey", r.devicePublicKey);
    w.end_object();
    return std::move(w).take();
}

core::SecretText write_pairing_redeem_request(const PairingRedeemRequest& r) {
    core::JsonWriter w;
    // Must run before the first write. A text added to this body belongs in this list too, or the
    // buffer may grow while it holds the verifier.
    connection::reserve_for_texts(w, {r.requestId, r.verifier, r.challengeSignature});
    w.begin_object();
    core::write_text_member(w, "requestId", r.requestId);
    core::write_text_member(w, "verifier", r.verifier);
    core::write_text_member(w, "challengeSignature", r.challengeSignature);
    w.end_object();
    return core::SecretText(std::move(w).take());
}

core::SecretText write_token_refresh_request(const TokenRefreshRequest& r) {
    core::JsonWriter w;
    connection::reserve_for_texts(w, {r.refreshToken, r.refreshSignature});
    w.begin_object();
    core::write_text_member(w, "refreshToken", r.refreshToken);
    core::write_text_member(w, "refreshSignature", r.refreshSignature);
    w.end_object();
    return core::SecretText(std::move(w).take());
}

Result<PairingStartResponse, core::JsonReadFailure> parse_pairing_start_response(std::string_view body) {
    // The keys come from the JsonRecord table in the header, so a new field needs an entry there.
    // Keys outside the table are skipped.
    return core::read_json<PairingStartResponse>(body);
}

Result<TokenGrantResponse, core::JsonReadFailure> parse_token_grant_response(std::string_view body) {
    return core::read_json<TokenGrantResponse>(body);
}

bool is_pairing_request_id(std::string_view text) noexcept {
    return connection::is_prefixed_token(text, kPairingRequestIdPrefix);
}

bool validate_pairing_start(const PairingStartResponse& answer) noexcept {
    return is_pairing_request_id(answer.requestId) && is_confirmation_code(answer.confirmationCode) &&
           connection::is_signable_challenge(answer.serverChallenge) && is_expiry_text(answer.expiresAt);
}

bool validate_pairing_token_grant(const TokenGrantResponse& grant) noexcept {
    // The comparison is exact, so "bearer" in lower case is refused.
    return has_pairing_scopes(grant.scopes) && grant.tokenType == "Bearer" &&
           connection::is_prefixed_token(grant.accessToken.view(), kPairingAccessTokenPrefix) &&
           connection::is_prefixed_token(grant.refreshToken.view(), kPairingRefreshTokenPrefix) &&
           is_expiry_text(grant.accessTokenExpiresAt) && is_expiry_text(grant.refreshTokenExpiresAt);
}

}  // namespace tavra::pairing
