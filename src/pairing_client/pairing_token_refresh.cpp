#include "pairing_client/pairing_token_refresh.hpp"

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

Result<PairingGrant, ProtocolErrorCode> rotate(PairingTransportState& state, vault::CredentialStore& store,
                                               const PairingClient& client, bool ends_paired_status) {
    // Counted before the token is read: a forget after this point must not see the rotated token
    // come back.
    const auto forgets_seen = pairing_forget_count(state);
    if (!forgets_seen) return ProtocolErrorCode::VaultFailure;
    const auto stored = vault::read_pairing_refresh_token(store);
    if (!stored || !*stored) return ProtocolErrorCode::VaultFailure;
    const core::SecretText& token = **stored;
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
    const auto answer =
        post_pairing_json(client, *url, write_token_refresh_request({token.view(), signature_text.view()}),
                          kPairingGrantAnswerLimit);
    if (!answer) return answer.error();
    if (!core::is_success_status(answer->status)) return ProtocolErrorCode::RequestFailed;
    auto grant = read_pairing_grant_body(*answer, kPairingGrantAnswerLimit);
    if (!grant) return grant.error();
    if (!validate_pairing_token_grant(*grant)) return ProtocolErrorCode::InvalidData;

    // Stored in one step against a forget, which deletes the token under the same lock.
    auto forgets = state.forgets.lock();
    if (forgets.broken() || forgets.value() != *forgets_seen) return ProtocolErrorCode::VaultFailure;
    if (vault::store_pairing_refresh_token(store, grant->refreshToken.view()) != vault::VaultCode::Success) {
        // The token that was sent is spent: keeping it would only get the device refused later.
        [[maybe_unused]] const vault::VaultCode deleted = vault::delete_pairing_refresh_token(store);
        if (ends_paired_status) end_paired_status(state);
        return ProtocolErrorCode::VaultFailure;
    }
    return PairingGrant{std::move(grant->accessToken), std::move(grant->scopes)};
}

}  // namespace

Result<PairingGrant, ProtocolErrorCode> refresh_pairing_token(PairingTransportState& state,
                                                              vault::CredentialStore& store,
                                                              const PairingClient& client) {
    const std::lock_guard refreshing(state.refresh_lock);
    return rotate(state, store, client, true);
}

Result<PairingGrant, ProtocolErrorCode> refresh_pairing_token_keeping_status(PairingTransportState& state,
                                                                             vault::CredentialStore& store,
                                                                             const PairingClient& client) {
    const std::lock_guard refreshing(state.refresh_lock);
    return rotate(state, store, client, false);
}

Result<PairingStatus, ProtocolErrorCode> refresh_pairing_capabilities(PairingTransportState& state,
                                                                      vault::CredentialStore& store) {
    const auto forgets_seen = pairing_forget_count(state);
    if (!forgets_seen) return ProtocolErrorCode::SetupRefused;
    if (pairing_snapshot(state).pairing != PairingWord::Paired) return ProtocolErrorCode::SetupRefused;
    const auto client = build_pairing_client();
    if (!client) return client.error();
    auto grant = refresh_pairing_token(state, store, *client);
    if (!grant) return grant.error();
    PairingStatus paired{TransportWord::PersistentReady, PairingWord::Paired, std::nullopt,
                         std::nullopt,                   BrowserWord::Opened,  std::move(grant->scopes)};
    // A forget that came after the refresh stands.
    if (!set_pairing_snapshot_unless_forgotten(state, *forgets_seen, paired)) return ProtocolErrorCode::SetupRefused;
    return paired;
}

}  // namespace tavra::pairing
