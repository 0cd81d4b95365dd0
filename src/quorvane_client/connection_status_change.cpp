/*
 * Compares and replaces the connection status under a single hold of its lock, and builds the
 * failed status that flows pass in as the replacement.
 */
#include "quorvane_client/connection_status_change.hpp"

#include <utility>

namespace tavra::quorvane {

ConnectionStatus failed_connection_status() { return {ConnectionWord::Failed, BrowserWord::NotOpened, {}}; }

bool replace_connection_status_if(QuorvaneConnectionState& state, ConnectionWord expected, ConnectionStatus next) {
    auto held = state.status.lock();
    if (held.broken() || held.value().connection != expected) return false;
    held.value() = std::move(next);
    return true;
}

}  // namespace tavra::quorvane
