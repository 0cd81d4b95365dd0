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

// The commands that talk to the service take the credential store and a token refresh on their way
// (a keyring read under the refresh lock): however many of them a hung keyring or refresh holds, they
// hold no more threads than their pool's cap. Between them the two pools hold at most 64 threads,
// whatever is queued.
inline constexpr core::TaskPoolSettings kCredentialTaskPool{.max_threads = 32};
inline constexpr core::TaskPoolSettings kTaskPool{.max_threads = 32};

// What the program keeps for the life of the process beside the window shell: the three state
// objects, created in this order with their initial values, and the credential store the
// connection status is read from at start-up, the desktop seams the commands reach, the lane that
// keeps the event loop's credential-store work in order, the forgets not yet done, and the worker
// pools their tasks run on.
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
    // Work that may wait for the credential store or a token refresh: the commands that talk to the
    // service and the links that complete a login. A pool of its own, so that while they wait
    // `tasks` keeps its threads for the rest.
    core::TaskPool credential_tasks{kCredentialTaskPool};
    // Everything else: the lane's own work (one piece at a time), what reads its outcome, the update
    // check. Last: its end waits for the running tasks, which use everything above, and the lane's
    // work starts what followed it on `credential_tasks`.
    core::TaskPool tasks{kTaskPool};
};

}  // namespace tavra::desktop
