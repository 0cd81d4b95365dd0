/*
 * Keeps the vault status behind one lock, replaces or copies it as a whole, and writes such a copy
 * as a JSON object whose words come from the two to_text overloads.
 */
#include "secure_vault/secure_vault_state.hpp"

#include "core/json_writer.hpp"

namespace tavra::vault {

std::string_view to_text(VaultStatusWord word) noexcept {
    switch (word) {
        case VaultStatusWord::Unavailable: return "unavailable";
        case VaultStatusWord::Ready: return "ready";
    }
    // Only a value outside the enumeration gets here, and it reads as not ready.
    return "unavailable";
}

std::string_view to_text(VaultPairingWord word) noexcept {
    switch (word) {
        case VaultPairingWord::NotConnected: return "notConnected";
    }
    return "notConnected";
}

void init_secure_vault_status(SecureVaultState& state) {
    state.status.replace(VaultStatus{VaultStatusWord::Ready, VaultPairingWord::NotConnected});
}

VaultStatus read_secure_vault_status(SecureVaultState& state) {
    auto held = state.status.lock();
    // A broken lock is answered with a fixed status, so the held value is read only from an intact
    // one.
    if (held.broken()) return VaultStatus{VaultStatusWord::Unavailable, VaultPairingWord::NotConnected};
    return held.value();
}

std::string write_vault_status(const VaultStatus& status) {
    core::JsonWriter json;
    json.begin_object();
    json.key("status");
    json.string(to_text(status.status));
    json.key("pairing");
    json.string(to_text(status.pairing));
    json.end_object();
    return std::move(json).take();
}

}  // namespace tavra::vault
