#pragma once

// Pairing the computer by confirmation code, learning the paired computer's scopes, and forgetting
// the pairing. Beginning, redeeming and refreshing block on the network: the dispatcher runs them on
// its worker pool. Opening the approval page and forgetting are local and run within the call. None
// lets an exception out; each answers the pairing status or its one failure text.

#include <string_view>

#include "commands/browser_opener.hpp"
#include "commands/command_answer.hpp"
#include "pairing_client/pairing_transport_state.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::commands {

inline constexpr std::string_view kBeginPairingFailure = "não foi possível iniciar o vínculo do canário";
inline constexpr std::string_view kBeginPairingWindowRefusal = "janela não autorizada a iniciar o vínculo";
inline constexpr std::string_view kOpenApprovalFailure = "não foi possível abrir a aprovação no navegador";
inline constexpr std::string_view kOpenApprovalWindowRefusal = "janela não autorizada a abrir a aprovação";
inline constexpr std::string_view kRedeemPairingFailure = "a aprovação ainda não foi concluída ou o pedido expirou";
inline constexpr std::string_view kRedeemPairingWindowRefusal = "janela não autorizada a concluir o vínculo";
inline constexpr std::string_view kForgetPairingFailure = "não foi possível limpar o vínculo local do cofre";
inline constexpr std::string_view kForgetPairingWindowRefusal = "janela não autorizada a esquecer o vínculo";
inline constexpr std::string_view kRefreshCapabilitiesFailure = "não foi possível atualizar sua conexão agora";
inline constexpr std::string_view kRefreshCapabilitiesWindowRefusal = "janela não autorizada a atualizar capacidades";

[[nodiscard]] CommandAnswer begin_canary_pairing(pairing::PairingTransportState& state, vault::CredentialStore& store,
                                                 std::string_view window_label) noexcept;
[[nodiscard]] CommandAnswer open_canary_approval(pairing::PairingTransportState& state, BrowserOpener& browser,
                                                 std::string_view window_label) noexcept;
[[nodiscard]] CommandAnswer redeem_canary_pairing(pairing::PairingTransportState& state, vault::CredentialStore& store,
                                                  std::string_view window_label) noexcept;
[[nodiscard]] CommandAnswer forget_local_pairing(pairing::PairingTransportState& state, vault::CredentialStore& store,
                                                 std::string_view window_label) noexcept;
[[nodiscard]] CommandAnswer refresh_connection_capabilities(pairing::PairingTransportState& state,
                                                            vault::CredentialStore& store,
                                                            std::string_view window_label) noexcept;

}  // namespace tavra::commands
