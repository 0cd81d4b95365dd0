#pragma once

// Learning the granted scopes, and removing the connection from this computer.

#include <string_view>

#include "commands/command_answer.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::commands {

inline constexpr std::string_view kRefreshConnectionFailure = "não foi possível atualizar sua conexão agora";
inline constexpr std::string_view kRefreshConnectionWindowRefusal = "janela não autorizada a atualizar a conexão";
inline constexpr std::string_view kForgetConnectionFailure = "não foi possível limpar a credencial local desta conexão";
inline constexpr std::string_view kForgetConnectionWindowRefusal = "janela não autorizada a remover a conexão";

// Refreshes the token while the status reads "connected" or "failed" and answers the status with the
// granted scopes; the service ending the connection answers the "failed" status. Blocks on the
// network (worker pool).
[[nodiscard]] CommandAnswer refresh_quorvane_connection(quorvane::QuorvaneConnectionState& state,
                                                        vault::CredentialStore& store,
                                                        std::string_view window_label) noexcept;

// Deletes the stored record (device key and token) and any pending attempt, without asking the
// service; answers "notConnected".
[[nodiscard]] CommandAnswer forget_quorvane_connection(quorvane::QuorvaneConnectionState& state,
                                                       vault::CredentialStore& store,
                                                       std::string_view window_label) noexcept;

}  // namespace tavra::commands
