#include "quorvane_client/connection_device_key.hpp"

#include <array>
#include <vector>

#include "core/wipe.hpp"
#include "secure_vault/signing_key.hpp"

namespace tavra::quorvane {

namespace {

// The vault gives StoreFailed both when the store fails and when the record text lacks its form;
// the entry reading back is what tells the second case.
bool record_entry_reads(vault::CredentialStore& store) {
    core::Wiped<std::vector<std::uint8_t>> secret;
    return store.read(vault::kConnectionRecordEntry.target_name, secret.get()) == vault::StoreOutcome::Success;
}

Result<std::string, vault::VaultCode> replace_with_fresh_key(vault::CredentialStore& store) {
    core::Wiped<std::array<std::uint8_t, vault::kSeedBytes>> seed;
    if (!vault::draw_random_seed(seed.get())) return vault::VaultCode::StoreFailed;
    const vault::SigningKey key = vault::SigningKey::from_seed(seed.get());
    if (const vault::VaultCode saved = vault::save_connection_record(store, key, std::nullopt);
        saved != vault::VaultCode::Success) {
        return saved;
    }
    return key.public_key_base64url();
}

}  // namespace

Result<std::string, vault::VaultCode> ensure_login_device_key(vault::CredentialStore& store) {
    auto key = vault::ensure_connection_device_key(store);
    if (key) return key;
    switch (key.error()) {
        case vault::VaultCode::MalformedKey:
        case vault::VaultCode::MalformedToken:
            return replace_with_fresh_key(store);
        case vault::VaultCode::StoreFailed:
            if (record_entry_reads(store)) return replace_with_fresh_key(store);
            return vault::VaultCode::StoreFailed;
        case vault::VaultCode::MalformedSigningInput:
        case vault::VaultCode::Success:
            break;
    }
    return key.error();
}

}  // namespace tavra::quorvane
