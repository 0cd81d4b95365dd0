#include "quorvane_client/connection_state.hpp"

#include "core/json_writer.hpp"
#include "secure_vault/credential_vault.hpp"

namespace tavra::quorvane {

namespace {

void drop_pending_authorization(QuorvaneConnectionState& state) {
    state.pending.replace(std::nullopt);
}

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
        set_connection_status(state, ConnectionStatus{ConnectionWord::Connected, BrowserWord::Opened,
                                                      {std::string(kBootstrapScope)}});
    } else {
        set_connection_status(state, ConnectionStatus{ConnectionWord::NotConnected, BrowserWord::NotOpened, {}});
    }
}

void reset_failed_authorization(QuorvaneConnectionState& state) {
    drop_pending_authorization(state);
    set_connection_status(state, ConnectionStatus{ConnectionWord::Failed, BrowserWord::NotOpened, {}});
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
