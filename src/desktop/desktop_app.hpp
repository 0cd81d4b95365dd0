#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "commands/browser_opener.hpp"
#include "commands/desktop_notifier.hpp"
#include "core/task_pool.hpp"
#include "desktop/credential_lane.hpp"
#include "desktop/pending_forgets.hpp"
#include "pairing_client/pairing_transport_state.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/credential_store.hpp"
#include "secure_vault/secure_vault_state.hpp"

namespace tavra::desktop {

// What the program keeps for the life of the process beside the window shell: the three state
// objects, created in this order with their initial values, and the credential store the
// connection status is read from at start-up, the desktop seams the commands reach, the lane that
// keeps the event loop's credential-store work in order, the forgets not yet done, and the worker
// pool their tasks run on.
struct DesktopApp {
    DesktopApp() = default;
    explicit DesktopApp(core::TaskPoolSettings pool) : tasks(pool) {}

    vault::SecureVaultState vault;
    pairing::PairingTransportState pairing;
    quorvane::QuorvaneConnectionState connection;
    std::unique_ptr<vault::CredentialStore> credential_store;
    // One line on standard error; the only output of the program's own besides fatal messages.
    std::function<void(std::string_view)> write_error_line;
    std::unique_ptr<commands::BrowserOpener> browser;
    std::unique_ptr<commands::DesktopNotifier> notifier;
    CredentialLane credential_lane;
    PendingForgets forgets;
    // Last: its end waits for the running tasks, which use everything above.
    core::TaskPool tasks;
};

}  // namespace tavra::desktop
