/*
 * Checks that initialising the shared vault status turns it from unavailable to ready, and that a
 * broken lock makes reads answer the fallback and initialisation change nothing.
 */
#include "secure_vault/secure_vault_state.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavra::vault {
namespace {

TEST(SecureVaultState, StartsUnavailableAndIsMarkedReady) {
    SecureVaultState state;
    EXPECT_EQ(write_vault_status(read_secure_vault_status(state)),
              R"({"status":"unavailable","pairing":"notConnected"})");
    init_secure_vault_status(state);
    EXPECT_EQ(write_vault_status(read_secure_vault_status(state)), R"({"status":"ready","pairing":"notConnected"})");
}

// The throw happens while the guard is alive, so unwinding releases it with an exception in
// flight, and that leaves the lock broken.
void break_lock(SecureVaultState& state) {
    try {
        auto held = state.status.lock();
        throw std::runtime_error("aborted while holding the lock");
    } catch (const std::runtime_error&) {
    }
}

TEST(SecureVaultState, BrokenLockAnswersTheFallback) {
    SecureVaultState ready;
    init_secure_vault_status(ready);
    break_lock(ready);
    EXPECT_EQ(read_secure_vault_status(ready),
              (VaultStatus{VaultStatusWord::Unavailable, VaultPairingWord::NotConnected}));

    SecureVaultState fresh;
    break_lock(fresh);
    init_secure_vault_status(fresh);
    // Looks past the fallback at the stored value.
    EXPECT_EQ(fresh.status.lock().value().status, VaultStatusWord::Unavailable);
}

}  // namespace
}  // namespace tavra::vault
