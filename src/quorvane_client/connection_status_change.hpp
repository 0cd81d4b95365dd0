#pragma once

#include "quorvane_client/connection_state.hpp"

namespace tavra::quorvane {

// "failed", "notOpened", no scopes.
[[nodiscard]] ConnectionStatus failed_connection_status();

// Replaces the status only while it still reads `expected`, in one step under the status lock, so
// that a flow ending late cannot overwrite what another flow has set meanwhile. False when nothing
// changed (another word, or a broken lock).
[[nodiscard]] bool replace_connection_status_if(QuorvaneConnectionState& state, ConnectionWord expected,
                                                ConnectionStatus next);

}  // namespace tavra::quorvane
