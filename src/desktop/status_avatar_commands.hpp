#pragma once

// The six commands the program answers itself, at once: the three status reads of the main page,
// and the two signals from the main page to the avatar and the avatar's way back to the main window.

#include <string_view>

#include "commands/command_answer.hpp"
#include "core/json_arguments.hpp"
#include "pairing_client/pairing_transport_state.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/secure_vault_state.hpp"
#include "shell/window_shell.hpp"

namespace tavra::desktop {

inline constexpr std::string_view kVaultStatusWindowRefusal = "janela não autorizada a consultar o cofre";
inline constexpr std::string_view kPairingStatusWindowRefusal = "janela não autorizada a consultar o vínculo";
inline constexpr std::string_view kConnectionStatusWindowRefusal = "janela não autorizada a consultar a conexão";
inline constexpr std::string_view kAvatarNoticeWindowRefusal = "janela não autorizada a sinalizar o avatar";
inline constexpr std::string_view kAvatarStateWindowRefusal = "janela não autorizada a alterar o avatar";
inline constexpr std::string_view kAvatarStateInvalid = "estado visual do avatar inválido";
inline constexpr std::string_view kAvatarUnavailable = "avatar indisponível";
inline constexpr std::string_view kOpenMainWindowRefusal = "janela não autorizada a abrir o Tavra Bot Desktop";

inline constexpr std::string_view kAvatarWindow = "avatar";
inline constexpr std::string_view kAvatarNoticeEvent = "vorn-avatar-notice";
inline constexpr std::string_view kAvatarVisualStateEvent = "vorn-avatar-visual-state";

// Each answers the state's snapshot as compact JSON; a broken lock answers the fallback snapshot.
[[nodiscard]] commands::CommandAnswer secure_vault_status(vault::SecureVaultState& state,
                                                          std::string_view window_label);
[[nodiscard]] commands::CommandAnswer pairing_transport_status(pairing::PairingTransportState& state,
                                                               std::string_view window_label);
[[nodiscard]] commands::CommandAnswer quorvane_connection_status(quorvane::QuorvaneConnectionState& state,
                                                                 std::string_view window_label);

// Relays a notice signal to the avatar's page; answers null, also when no avatar page listens.
[[nodiscard]] commands::CommandAnswer notify_avatar_notice(shell::WindowShell& shell,
                                                           std::string_view window_label) noexcept;
// Arguments {"state": text}, one of "ready", "thinking", "listening", "attention", "error".
[[nodiscard]] commands::CommandAnswer set_avatar_visual_state(shell::WindowShell& shell, std::string_view window_label,
                                                              const core::JsonArguments& arguments) noexcept;
// From the avatar only: brings the main window forward; answers null.
[[nodiscard]] commands::CommandAnswer open_main_from_avatar(shell::WindowShell& shell,
                                                            std::string_view window_label) noexcept;

}  // namespace tavra::desktop
