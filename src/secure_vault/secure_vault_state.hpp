#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/guarded.hpp"

namespace tavra::vault {

enum class VaultStatusWord : std::uint8_t { Unavailable, Ready };
enum class VaultPairingWord : std::uint8_t { NotConnected };

// The vault status the pages see.
struct VaultStatus {
    VaultStatusWord status = VaultStatusWord::Unavailable;
    VaultPairingWord pairing = VaultPairingWord::NotConnected;

    friend bool operator==(const VaultStatus&, const VaultStatus&) = default;
};

// Lives for the whole process; "unavailable" until the shell's setup marks it ready.
struct SecureVaultState {
    core::Guarded<VaultStatus> status;
};

[[nodiscard]] std::string_view to_text(VaultStatusWord word) noexcept;
[[nodiscard]] std::string_view to_text(VaultPairingWord word) noexcept;

// "ready" / "notConnected"; a broken lock leaves the status as it is.
void init_secure_vault_status(SecureVaultState& state);
// A copy, or "unavailable" / "notConnected" when the lock is broken.
[[nodiscard]] VaultStatus read_secure_vault_status(SecureVaultState& state);
// {"status":...,"pairing":...}
[[nodiscard]] std::string write_vault_status(const VaultStatus& status);

}  // namespace tavra::vault
