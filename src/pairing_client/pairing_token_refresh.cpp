#include "pairing_client/pairing_token_refresh.hpp"

#include <cstdint>
#include <mutex>
#include <utility>

#include "core/base64.hpp"
#include "core/digest.hpp"
#include "pairing_client/device_pairing.hpp"
#include "pairing_client/pairing_endpoints.hpp"
#include "pairing_client/pairing_exchange.hpp"
#include "pairing_client/pairing_settings.hpp"
#include "pairing_client/pairing_wire.hpp"
#include "secure_vault/credential_vault.hpp"

namespace tavra::pairing {

namespace {

// A "paired" snapshot becomes "failed"; any other is left alone, under one hold of the lock.
void end_paired_status(PairingTransportState& state) {
    auto snapshot = state.snapshot.lock();
    if (!snapshot.broken() && snapshot.value().pairing == PairingWord::Paired) {
        snapshot.value() = failed_pairing_status();
    }
}

// The stored token and the change count it belongs to, read in one step against a forget or a
// redemption: either comes before both or after both, and one after both shows when the rotated
// token comes back.
struct TokenToSend {
    std::uint64_t changes_seen = 0;
    core::SecretText token;
};

Result<TokenToSend, ProtocolErrorCode> read_token_to_send(PairingTransportState& state, vault::CredentialStore& store) {
    auto changes = state.token_changes.lock();
    if (changes.broken()) return ProtocolErrorCode::VaultFailure;
    auto stored = vault::read_pairing_refresh_token(store);
    if (!stored || !*stored) return ProtocolErrorCode::VaultFailure;
    return TokenToSend{changes.value(), std::move(**stored)};
}

Result<PairingGrant, ProtocolErrorCode> rotate(PairingTransportState& state, vault::CredentialStore& store,
                                               const PairingClient& client) {
    const auto to_send = read_token_to_send(state, store);
    if (!to_send) return to_send.error();
    const core::SecretText& token = to_send->token;
    const core::SecretText digest(core::sha256_base64url(core::as_bytes(token.view())));
    auto signature = vault::sign_with_pairing_key(store, digest.view());
    if (!signature) return ProtocolErrorCode::VaultFailure;
    const core::SecretText signature_text(std::move(*signature));
    const auto url = pairing_endpoint_url(PairingEndpoints::Messaging, client.base, kPairingTokenRefreshPath);
    if (!url) return url.error();

    // The service rotates the token once the request reaches it: from then on the new one must be
    // stored, even when the program is asked to end; an ending program sends none.
    const auto committing = core::CommittedSection::enter(state.committed);
    if (!committing) return ProtocolErrorCode::RequestFailed;
    const auto answer = post_pairing_json(
        client, *url, write_token_refresh_request({token.view(), signature_text.view()}), kPairingGrantAnswerLimit);
    if (!answer) return answer.error();
    if (!core::is_success_status(answer->status)) return ProtocolErrorCode::RequestFailed;
    auto grant = read_pairing_grant_body(*answer, kPairingGrantAnswerLimit);
    if (!grant) return grant.error();
    if (!validate_pairing_token_grant(*grant)) return ProtocolErrorCode::InvalidData;

    // Stored in one step against a forget, which deletes the token under the same lock, and a
    // redemption, which replaces it: after either, the token that came back belongs to nothing.
    auto changes = state.token_changes.lock();
    if (changes.broken() || changes.value() != to_send->changes_seen) return ProtocolErrorCode::VaultFailure;
    if (vault::store_pairing_refresh_token(store, grant->refreshToken.view()) != vault::VaultCode::Success) {
        // The token that was sent is spent: keeping it would only get the device refused later. With
        // no token left, nothing may go on reading "paired", not even a flow that is about to show
        // the outcome of an earlier refresh.
        [[maybe_unused]] const vault::VaultCode deleted = vault::delete_pairing_refresh_token(store);
        ++changes.value();
        end_paired_status(state);
        return ProtocolErrorCode::VaultFailure;
    }
    return PairingGrant{std::move(grant->accessToken), std::move(grant->scopes)};
}

}  // namespace

Result<PairingGrant, ProtocolErrorCode> refresh_pairing_token(PairingTransportState& state,
                                                              vault::CredentialStore& store,
                                                              const PairingClient& client) {
    const std::lock_guard refreshing(state.refresh_lock);
    return rotate(state, store, client);
}

Result<PairingStatus, ProtocolErrorCode> refresh_pairing_capabilities(PairingTransportState& state,
                                                                      vault::CredentialStore& store) {
    const auto changes_seen = pairing_token_change_count(state);
    if (!changes_seen) return ProtocolErrorCode::SetupRefused;
    if (pairing_snapshot(state).pairing != PairingWord::Paired) return ProtocolErrorCode::SetupRefused;
    const auto client = build_pairing_client();
    if (!client) return client.error();
    auto grant = refresh_pairing_token(state, store, *client);
    if (!grant) return grant.error();
    PairingStatus paired{
        TransportWord::PersistentReady, PairingWord::Paired, std::nullopt, std::nullopt, BrowserWord::Opened,
        std::move(grant->scopes)};
    // A forget, a redemption or a deleted token that came after the refresh stands.
    if (!set_pairing_snapshot_unless_token_changed(state, *changes_seen, paired)) {
        return ProtocolErrorCode::SetupRefused;
    }
    return paired;
}

}  // namespace tavra::pairing
