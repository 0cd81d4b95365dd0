#pragma once

// The account's most recent chat messages, as the service keeps them, for the main window's
// history view.

#include <string_view>

#include "commands/command_answer.hpp"
#include "core/json_arguments.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::commands {

inline constexpr std::string_view kHistoryWindowRefusal = "janela não autorizada a ler o histórico";
inline constexpr std::string_view kHistoryNotConnected = "conecte sua conta Tavra Bot antes de consultar o histórico";
inline constexpr std::string_view kHistoryFailure = "não foi possível atualizar o histórico remoto agora";

// No arguments (whatever is passed is not looked at). Answers a JSON array of {id, role, content,
// createdAt} in the service's order, or one of the texts above; no answer is ever partial. Blocks on
// the network (worker pool).
[[nodiscard]] CommandAnswer read_quorvane_history(quorvane::QuorvaneConnectionState& state,
                                                  vault::CredentialStore& store, std::string_view window_label,
                                                  const core::JsonArguments& arguments) noexcept;

}  // namespace tavra::commands
