#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "pairing_client/pairing_transport_state.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/credential_store.hpp"
#include "secure_vault/secure_vault_state.hpp"

namespace tavra::desktop {

// What the program keeps for the life of the process beside the window shell: the three state
// objects, created in this order with their initial values, and the credential store the
// connection status is read from at start-up.
struct DesktopApp {
    vault::SecureVaultState vault;
    pairing::PairingTransportState pairing;
    quorvane::QuorvaneConnectionState connection;
    std::unique_ptr<vault::CredentialStore> credential_store;
    // One line on standard error; the only output of the program's own besides fatal messages.
    std::function<void(std::string_view)> write_error_line;
};

}  // namespace tavra::desktop
