#include "quorvane_client/connection_state.hpp"

#include "core/json_writer.hpp"
#include "quorvane_client/connection_status_change.hpp"
#include "secure_vault/credential_vault.hpp"

namespace tavra::quorvane {

namespace {

void drop_pending_authorization(QuorvaneConnectionState& state) { state.pending.replace(std::nullopt); }

}  // namespace

std::string_view to_text(ConnectionWord word) noexcept {
    switch (word) {
        case ConnectionWord::NotConnected: return "notConnected";
        case ConnectionWord::Authorizing: return "authorizing";
        case ConnectionWord::Connected: return "connected";
        case ConnectionWord::Failed: return "failed";
    }
    return "failed";
}

void set_connection_status(QuorvaneConnectionState& state, ConnectionStatus status) {
    state.status.replace(std::move(status));
}

void bootstrap_connection_status(QuorvaneConnectionState& state, vault::CredentialStore& store) {
    const auto has_token = vault::has_connection_refresh_token(store);
    if (has_token && *has_token) {
        set_connection_status(
            state, ConnectionStatus{ConnectionWord::Connected, BrowserWord::Opened, {std::string(kBootstrapScope)}});
    } else {
        set_connection_status(state, ConnectionStatus{ConnectionWord::NotConnected, BrowserWord::NotOpened, {}});
    }
}

bool reset_failed_authorization(QuorvaneConnectionState& state, bool reached_slot) {
    // Pending before status, an order nothing reverses: the test of the slot and the change of the
    // status are one step against the other flows.
    auto pending = state.pending.lock();
    const bool slot_usable = !pending.broken();
    // An attempt placed after the link looked is newer: "authorizing" now stands for it.
    if (slot_usable && reached_slot && pending.value()) return false;
    // Only a wait still in progress is ended: a "connected" set meanwhile by the page's poll stays.
    if (!replace_connection_status_if(state, ConnectionWord::Authorizing, failed_connection_status())) return false;
    if (slot_usable) pending.value().reset();
    return true;
}

Result<ConnectionStatus, ProtocolErrorCode> forget_connection(QuorvaneConnectionState& state,
                                                              vault::CredentialStore& store) {
    if (vault::delete_connection_record(store) != vault::VaultCode::Success) return ProtocolErrorCode::VaultFailure;
    drop_pending_authorization(state);
    set_connection_status(state, ConnectionStatus{ConnectionWord::NotConnected, BrowserWord::NotOpened, {}});
    return connection_status_snapshot(state);
}

ConnectionStatus connection_status_snapshot(QuorvaneConnectionState& state) {
    auto held = state.status.lock();
    if (held.broken()) return ConnectionStatus{ConnectionWord::Failed, BrowserWord::NotOpened, {}};
    return held.value();
}

std::string write_connection_status(const ConnectionStatus& status) {
    core::JsonWriter json;
    json.begin_object();
    json.key("connection");
    json.string(to_text(status.connection));
    json.key("browser");
    json.string(to_text(status.browser));
    json.key("scopes");
    core::write_text_list(status.scopes, json);
    json.end_object();
    return std::move(json).take();
}

}  // namespace tavra::quorvane
