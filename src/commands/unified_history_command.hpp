#pragma once

// The account's recent work as the device pairing connection's context timeline lists it. It reads
// whatever the pairing shows (a missing stored token fails its refresh) and changes the pairing only
// as every refresh does (a deleted token ends "paired").
// Blocks on the network (worker pool) and lets no exception out.

#include <string_view>

#include "commands/command_answer.hpp"
#include "pairing_client/pairing_transport_state.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::commands {

inline constexpr std::string_view kUnifiedHistoryWindowRefusal =
    "janela não autorizada a consultar o histórico unificado";
inline constexpr std::string_view kUnifiedHistoryFailure = "não foi possível atualizar o histórico unificado agora";

// No arguments. Answers {"protocol","continuity":{"mode","entries":[...]}} as the service sent it, or
// one of the texts above.
[[nodiscard]] CommandAnswer read_unified_history(pairing::PairingTransportState& state, vault::CredentialStore& store,
                                                 std::string_view window_label) noexcept;

}  // namespace tavra::commands
