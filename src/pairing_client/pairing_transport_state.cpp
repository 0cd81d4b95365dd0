#include "pairing_client/pairing_transport_state.hpp"

#include "core/json_writer.hpp"

namespace tavra::pairing {

namespace {

void write_optional_text(core::JsonWriter& json, const std::optional<std::string>& text) {
    if (text) {
        json.string(*text);
    } else {
        json.null();
    }
}

}  // namespace

std::string_view to_text(TransportWord word) noexcept {
    switch (word) {
        case TransportWord::PersistentReady: return "persistentReady";
    }
    return "persistentReady";
}

std::string_view to_text(PairingWord word) noexcept {
    switch (word) {
        case PairingWord::NotConnected: return "notConnected";
        case PairingWord::Starting: return "starting";
        case PairingWord::AwaitingApproval: return "awaitingApproval";
        case PairingWord::Redeeming: return "redeeming";
        case PairingWord::Paired: return "paired";
        case PairingWord::Failed: return "failed";
    }
    return "failed";
}

void set_pairing_snapshot(PairingTransportState& state, PairingStatus status) {
    state.snapshot.replace(std::move(status));
}

void clear_pairing_in_progress(PairingTransportState& state) {
    state.in_progress.replace(false);
}

PairingStatus pairing_snapshot(PairingTransportState& state) {
    auto held = state.snapshot.lock();
    if (held.broken()) {
        return PairingStatus{TransportWord::PersistentReady, PairingWord::Failed, std::nullopt, std::nullopt,
                             BrowserWord::NotOpened, {}};
    }
    return held.value();
}

std::string write_pairing_status(const PairingStatus& status) {
    core::JsonWriter json;
    json.begin_object();
    json.key("transport");
    json.string(to_text(status.transport));
    json.key("pairing");
    json.string(to_text(status.pairing));
    json.key("confirmationCode");
    write_optional_text(json, status.confirmation_code);
    json.key("expiresAt");
    write_optional_text(json, status.expires_at);
    json.key("browser");
    json.string(to_text(status.browser));
    json.key("scopes");
    core::write_text_list(status.scopes, json);
    json.end_object();
    return std::move(json).take();
}

}  // namespace tavra::pairing
