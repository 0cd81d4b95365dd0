#include "quorvane_client/connection_device_key.hpp"

#include <vector>

#include "core/wipe.hpp"

namespace tavra::quorvane {

// Whether the stored record is malformed is judged from the very bytes read, never from a second
// read: a store that fails once must not turn a valid connection into a fresh key without a token.
Result<std::string, vault::VaultCode> ensure_login_device_key(vault::CredentialStore& store) {
    core::Wiped<std::vector<std::uint8_t>> secret;
    switch (store.read(vault::kConnectionRecordEntry.target_name, secret.get())) {
        case vault::StoreOutcome::Success: break;
        case vault::StoreOutcome::NotFound: return vault::create_connection_record(store);
        case vault::StoreOutcome::Failed: return vault::VaultCode::StoreFailed;
    }
    const auto record = vault::parse_connection_record(secret.get());
    if (!record) return vault::create_connection_record(store);
    return record->device_key.public_key_base64url();
}

}  // namespace tavra::quorvane
