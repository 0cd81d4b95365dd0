/*
 * Trades the stored refresh token for a new grant, one refresh at a time. Under the refresh lock,
 * rotate loads the record, signs the token's digest with the device key, posts both, checks the
 * grant and stores the new refresh token before it gives out the access token. The vault record is
 * loaded twice, before the request and after it, because it may change while the answer is
 * awaited.
 */
#include "quorvane_client/connection_token_refresh.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <utility>

#include "core/base64.hpp"
#include "core/digest.hpp"
#include "core/wipe.hpp"
#include "quorvane_client/authorization_checks.hpp"
#include "quorvane_client/authorization_wire.hpp"
#include "quorvane_client/connection_endpoints.hpp"
#include "quorvane_client/connection_exchange.hpp"
#include "quorvane_client/connection_status_change.hpp"
#include "secure_vault/credential_vault.hpp"

namespace tavra::quorvane {

namespace {

constexpr long kConnectionEnded = 404;

using PublicKey = std::array<std::uint8_t, 32>;

enum class RotatedStore : std::uint8_t { Stored, RecordReplaced, StoreFailed };

// Rewrites the record with the rotated token only while it still holds the key that signed the
// refresh: otherwise the record is another connection's (or gone), and that connection must not
// receive this one's token.
RotatedStore store_rotated_token(vault::CredentialStore& store, const PublicKey& signed_with,
                                 std::string_view refresh_token) {
    const auto record = vault::load_connection_record(store);
    if (!record) return RotatedStore::StoreFailed;
    // A successful load can still hold no record, so that is tested before the key is read. Both
    // cases leave the store untouched.
    if (!record->has_value() || (*record)->device_key.public_key() != signed_with) return RotatedStore::RecordReplaced;
    return vault::save_connection_record(store, (*record)->device_key, refresh_token) == vault::VaultCode::Success
               ? RotatedStore::Stored
               : RotatedStore::StoreFailed;
}

Result<ConnectionGrant, ProtocolErrorCode> rotate(QuorvaneConnectionState& state, vault::CredentialStore& store) {
    auto target = prepare_connection_endpoint(kTokenRefreshPath);
    if (!target) return target.error();

    // The service rotates the token once the request reaches it: from then on the new one must be
    // stored, even when the program is asked to end; an ending program sends none.
    const auto committing = core::CommittedSection::enter(state.committed);
    if (!committing) return ProtocolErrorCode::RequestFailed;
    PublicKey signed_with{};
    std::string body;
    {
        auto record = vault::load_connection_record(store);
        if (!record || !record->has_value() || !(*record)->refresh_token) return ProtocolErrorCode::VaultFailure;
        const vault::ConnectionRecord& stored = **record;
        // The device key signs the SHA-256 digest of the token, not the token text itself.
        core::Wiped<core::Sha256Digest> digest{core::sha256(core::as_bytes(stored.refresh_token->view()))};
        const std::string signature = stored.device_key.sign_base64url(digest.get());
        signed_with = stored.device_key.public_key();
        body = write_refresh_request(make_refresh_request(stored.refresh_token->view(), signature));
    }

    auto answer = post_connection_json(target->client, target->url, std::move(body));
    if (!answer) return answer.error();
    // Tested before the general status check, which would turn a 404 into RequestFailed and leave
    // the connection status unchanged.
    if (answer->status == kConnectionEnded) return ProtocolErrorCode::RefreshNotFound;
    if (!core::is_success_status(answer->status)) return ProtocolErrorCode::RequestFailed;
    auto grant = read_grant_answer(*answer);
    if (!grant) return grant.error();
    if (!validate_token_grant(grant->get())) return ProtocolErrorCode::InvalidData;

    switch (store_rotated_token(store, signed_with, grant->get().refreshToken)) {
        case RotatedStore::Stored:
            // The access token is copied out because the grant wipes its own tokens when this
            // function returns.
            return ConnectionGrant{core::SecretText(grant->get().accessToken), grant->get().scopes};
        case RotatedStore::RecordReplaced: return ProtocolErrorCode::VaultFailure;
        case RotatedStore::StoreFailed: break;
    }
    // The stored token has already been spent and its successor could not be saved, so the record
    // is dropped. The result is ignored because the caller gets VaultFailure either way.
    [[maybe_unused]] const vault::VaultCode deleted = vault::delete_connection_record(store);
    [[maybe_unused]] const bool ended =
        replace_connection_status_if(state, ConnectionWord::Connected, failed_connection_status());
    return ProtocolErrorCode::VaultFailure;
}

}  // namespace

Result<ConnectionGrant, ProtocolErrorCode> refresh_connection_token(QuorvaneConnectionState& state,
                                                                    vault::CredentialStore& store) {
    // A second caller waits here and then loads the record afresh inside rotate, so it sends the
    // token the first caller stored, not the one already used.
    const std::lock_guard refreshing(state.refresh_lock);
    auto grant = rotate(state, store);
    // RefreshNotFound is the only error that changes the status here. A failed store has dealt
    // with it inside rotate, and the other errors leave it as it was.
    if (!grant && grant.error() == ProtocolErrorCode::RefreshNotFound) {
        set_connection_status(state, failed_connection_status());
    }
    return grant;
}

}  // namespace tavra::quorvane
