/*
 * Runs the service calls of a login attempt. start_authorization creates the secrets, registers
 * the attempt and returns it with the address to open. The attempt is then traded for a grant,
 * either by request_approved_grant, which can be repeated while approval is pending, or by
 * request_link_grant with the values of a callback link. Both sign the attempt's server challenge
 * with the device key and reveal the verifier whose hash the start request carried. The grant is
 * returned, not stored here.
 */
#include "quorvane_client/authorization_requests.hpp"

#include <sodium.h>

#include <array>
#include <utility>

#include "core/base64.hpp"
#include "core/digest.hpp"
#include "core/wipe.hpp"
#include "quorvane_client/authorization_checks.hpp"
#include "quorvane_client/authorization_wire.hpp"
#include "quorvane_client/connection_endpoints.hpp"
#include "secure_vault/credential_vault.hpp"

namespace tavra::quorvane {

namespace {

// Lies within the success range, so it has to be told apart before any general success test.
constexpr long kNotYetApproved = 202;

// 32 bytes of the operating system's random source as base64url (43 characters).
std::optional<core::SecretText> random_token() {
    // Must precede the use of libsodium. It returns 1 when the library is already initialised, so
    // only a negative value is a failure.
    if (sodium_init() < 0) return std::nullopt;
    core::Wiped<std::array<std::uint8_t, 32>> bytes;
    randombytes_buf(bytes.get().data(), bytes.get().size());
    return core::SecretText(core::base64url_encode(bytes.get()));
}

// 200 gives true; 202 and 404 give false.
bool reads_grant_body(long status) { return status != kNotYetApproved && core::is_success_status(status); }

// Separates a finished attempt from a failed request: 410 becomes AttemptEnded, whereas 500 is
// reported as RequestFailed and says nothing about the attempt.
bool ends_attempt(long status) {
    switch (status) {
        case 400:
        case 401:
        case 403:
        case 404:
        case 409:
        case 410: return true;
        default: return false;
    }
}

}  // namespace

Result<StartedAuthorization, ProtocolErrorCode> start_authorization(vault::CredentialStore& store) {
    auto verifier = random_token();
    auto state = random_token();
    if (!verifier || !state) return ProtocolErrorCode::SetupRefused;
    // The hash covers the verifier's 43-character text, the same text the completions send, not
    // the 32 bytes behind it.
    const std::string challenge = core::sha256_base64url(core::as_bytes(verifier->view()));

    // Fetched before the endpoint is prepared, so a vault failure ends the login before anything
    // is sent.
    const auto device_key = vault::ensure_connection_device_key(store);
    if (!device_key) return ProtocolErrorCode::VaultFailure;

    auto target = prepare_connection_endpoint(kAuthorizationStartPath);
    if (!target) return target.error();
    std::string body = write_start_request(make_start_request(challenge, state->view(), *device_key));
    auto answer = post_connection_json(target->client, target->url, std::move(body));
    if (!answer) return answer.error();
    if (!core::is_success_status(answer->status)) return ProtocolErrorCode::RequestFailed;

    auto start = parse_start_response(answer->body.view());
    if (!start || !validate_authorization_start(*start, state->view())) return ProtocolErrorCode::InvalidData;
    auto approval = check_approval_url(target->client.base, start->approvalPath);
    if (!approval) return approval.error();

    // The checks above read the start record, so its fields are moved out only now. The address is
    // kept as a secret text because its query contains the state.
    return StartedAuthorization{
        PendingAuthorization{std::move(start->requestId), std::move(*state), std::move(*verifier),
                             std::move(start->serverChallenge)},
        core::SecretText(core::url_href(*approval)),
    };
}

Result<ApprovalAnswer, ProtocolErrorCode> request_approved_grant(vault::CredentialStore& store,
                                                                 const PendingAuthorization& attempt) {
    const auto signature = vault::sign_with_connection_key(store, attempt.server_challenge);
    if (!signature) return ProtocolErrorCode::VaultFailure;
    auto target = prepare_connection_endpoint(kAuthorizationCompleteApprovedPath);
    if (!target) return target.error();

    std::string body = write_complete_approved_request(
        {attempt.request_id, attempt.state.view(), attempt.code_verifier.view(), *signature});
    auto answer = post_connection_json(target->client, target->url, std::move(body), reads_grant_body);
    if (!answer) return answer.error();
    // Must come before the success test below, which would let 202 through to read_grant_answer.
    if (answer->status == kNotYetApproved) return ApprovalAnswer{ApprovalReply::NotYetApproved, std::nullopt};
    if (ends_attempt(answer->status)) return ApprovalAnswer{ApprovalReply::AttemptEnded, std::nullopt};
    if (!core::is_success_status(answer->status)) return ProtocolErrorCode::RequestFailed;

    auto grant = read_grant_answer(*answer);
    if (!grant) return grant.error();
    return ApprovalAnswer{ApprovalReply::Granted, std::move(*grant)};
}

Result<SecretGrant, ProtocolErrorCode> request_link_grant(vault::CredentialStore& store,
                                                          const PendingAuthorization& attempt,
                                                          const AuthorizationCallback& callback) {
    const auto signature = vault::sign_with_connection_key(store, attempt.server_challenge);
    if (!signature) return ProtocolErrorCode::VaultFailure;
    auto target = prepare_connection_endpoint(kAuthorizationCompletePath);
    if (!target) return target.error();

    // Request id, code and state come from the link, the verifier and signature from the attempt,
    // so both arguments must belong to the same login.
    std::string body = write_complete_request(
        {callback.request, callback.code.view(), callback.state.view(), attempt.code_verifier.view(), *signature});
    auto answer = post_connection_json(target->client, target->url, std::move(body));
    if (!answer) return answer.error();
    // Pending and ended attempts have no replies of their own here: a 400 or 410 is simply
    // RequestFailed.
    if (!core::is_success_status(answer->status)) return ProtocolErrorCode::RequestFailed;
    return read_grant_answer(*answer);
}

}  // namespace tavra::quorvane
