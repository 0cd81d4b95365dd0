/*
 * Carries out the two network exchanges of a pairing. The start makes a random verifier, sends its
 * SHA-256 commitment with the device key, and returns a pending attempt that holds the verifier.
 * The redemption takes that attempt, signs the server's challenge with the pairing key and sends
 * the verifier itself for a token grant. The attempt must therefore reach the redemption
 * unchanged, since a different verifier would not match the commitment.
 */
#include "pairing_client/pairing_requests.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <utility>

#include "core/base64.hpp"
#include "core/digest.hpp"
#include "core/wipe.hpp"
#include "pairing_client/pairing_endpoints.hpp"
#include "pairing_client/pairing_exchange.hpp"
#include "pairing_client/pairing_settings.hpp"
#include "secure_vault/credential_vault.hpp"

namespace tavra::pairing {

namespace {

// 32 bytes of the operating system's random source as base64url (43 characters).
std::optional<core::SecretText> make_verifier() {
    // Has to run before randombytes_buf. It returns 1 when the library is already initialised, so
    // only a negative result is a failure.
    if (sodium_init() < 0) return std::nullopt;
    core::Wiped<std::array<std::uint8_t, 32>> bytes;
    randombytes_buf(bytes.get().data(), bytes.get().size());
    return core::SecretText(core::base64url_encode(bytes.get()));
}

// 64 lower-case hexadecimal digits of the text's SHA-256, high nibble first.
std::string verifier_commitment(std::string_view verifier) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    // The hash covers the 43 characters of the encoded verifier, not the 32 raw bytes, because the
    // text is what the redemption sends.
    core::Wiped<core::Sha256Digest> digest{core::sha256(core::as_bytes(verifier))};
    std::string hex;
    hex.reserve(2 * digest.get().size());
    for (const std::uint8_t byte : digest.get()) {
        // For the byte 0xA7 the shift gives 10, "a", and the mask gives 7, "7", so "a7" is
        // appended.
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

// A success answer of a pairing endpoint, or the code of what went wrong on the way.
Result<PairingAnswer, ProtocolErrorCode> post_to(const PairingClient& client, std::string_view path,
                                                 core::SecretText body) {
    const auto url = pairing_endpoint_url(PairingEndpoints::Pairing, client.base, path);
    if (!url) return url.error();
    auto answer = post_pairing_json(client, *url, std::move(body), kPairingGrantAnswerLimit);
    if (!answer) return answer.error();
    // post_pairing_json passes any status on, so a 404 is turned into a failure here and both
    // callers go straight to the body.
    if (!core::is_success_status(answer->status)) return ProtocolErrorCode::RequestFailed;
    return answer;
}

}  // namespace

Result<PendingPairingApproval, ProtocolErrorCode> request_pairing_start(vault::CredentialStore& store) {
    const auto client = build_pairing_client();
    if (!client) return client.error();
    auto verifier = make_verifier();
    if (!verifier) return ProtocolErrorCode::SetupRefused;
    const std::string commitment = verifier_commitment(verifier->view());
    // The verifier and the device key are both obtained before anything is sent, so a local
    // failure never leaves an attempt open at the service.
    const auto device_key = vault::ensure_pairing_device_key(store);
    if (!device_key) return ProtocolErrorCode::VaultFailure;

    const std::string body = write_pairing_start_request(make_pairing_start_request(commitment, *device_key));
    const auto answer = post_to(*client, kPairingStartPath, core::SecretText(body));
    if (!answer) return answer.error();
    auto start =
        read_pairing_answer_body<PairingStartResponse>(*answer, kPairingGrantAnswerLimit, parse_pairing_start_response);
    if (!start) return start.error();
    if (!validate_pairing_start(*start)) return ProtocolErrorCode::InvalidData;
    // The service's text is replaced by the checked URL; only that goes into the attempt.
    auto approval = check_pairing_approval_url(client->base, start->approvalPath);
    if (!approval) return approval.error();

    // The verifier leaves this function only here. On each earlier return it is dropped, and that
    // start can no longer be redeemed.
    return PendingPairingApproval{std::move(start->requestId),        std::move(*verifier),
                                  std::move(start->serverChallenge),  std::move(*approval),
                                  std::move(start->confirmationCode), std::move(start->expiresAt)};
}

Result<TokenGrantResponse, ProtocolErrorCode> request_pairing_grant(vault::CredentialStore& store,
                                                                    const PendingPairingApproval& attempt) {
    const auto client = build_pairing_client();
    if (!client) return client.error();
    // Signed before the request is sent, so a vault failure ends the call without contacting the
    // service.
    const auto signature = vault::sign_with_pairing_key(store, attempt.server_challenge);
    if (!signature) return ProtocolErrorCode::VaultFailure;

    auto body = write_pairing_redeem_request({attempt.request_id, attempt.verifier.view(), *signature});
    const auto answer = post_to(*client, kPairingRedeemPath, std::move(body));
    if (!answer) return answer.error();
    auto grant = read_pairing_grant_body(*answer, kPairingGrantAnswerLimit);
    if (!grant) return grant.error();
    // Nothing is stored here: the caller gets a validated grant and has to keep the refresh token
    // itself.
    if (!validate_pairing_token_grant(*grant)) return ProtocolErrorCode::InvalidData;
    return grant;
}

}  // namespace tavra::pairing
