#pragma once

// Sending a chat message, with or without attachments, over the device pairing connection and giving
// the page the assistant's whole reply. Each message is sent once: this connection has no completion
// lookup and repeats no request. Both block on the network (worker pool) and let no exception out.

#include <string_view>

#include "commands/command_answer.hpp"
#include "core/json_arguments.hpp"
#include "pairing_client/pairing_transport_state.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::commands {

inline constexpr std::string_view kSendTextWindowRefusal = "janela não autorizada a enviar mensagem";
inline constexpr std::string_view kSendTextNotPaired = "conecte sua conta Tavra Bot antes de enviar uma mensagem";
inline constexpr std::string_view kSendTextInvalid = "a mensagem de texto não é válida";
inline constexpr std::string_view kSendTextFailure =
    "não foi possível concluir o chat textual agora; nada foi enviado por outro canal";

inline constexpr std::string_view kSendPairingMediaWindowRefusal = "janela não autorizada a enviar mídia";
inline constexpr std::string_view kSendPairingMediaNotPaired =
    "conecte sua conta Tavra Bot antes de enviar arquivos ou áudio";
inline constexpr std::string_view kSendPairingMediaInvalid = "a mensagem ou os anexos não são válidos";
inline constexpr std::string_view kSendPairingMediaUnavailable =
    "O envio de arquivos e áudio está temporariamente indisponível. Seu rascunho foi preservado nesta janela.";
inline constexpr std::string_view kSendPairingMediaNotAllowed =
    "O envio de arquivos e áudio ainda não está disponível nesta conexão. Tente novamente mais tarde.";
inline constexpr std::string_view kSendPairingMediaFailure =
    "não foi possível concluir o envio explícito agora; seu rascunho foi preservado nesta janela.";

// Arguments {"content": text}. Answers {"content": reply} or one of the texts above.
[[nodiscard]] CommandAnswer send_text_message(pairing::PairingTransportState& state, vault::CredentialStore& store,
                                              std::string_view window_label,
                                              const core::JsonArguments& arguments) noexcept;

// Arguments {"content": text, "attachments": [{"name", "mimeType", "bytes"}]}: each file uploaded in
// turn, then one chat request naming them. Answers {"content": reply} or one of the texts above. The
// files' bytes are wiped before it answers, whatever the outcome.
[[nodiscard]] CommandAnswer send_message_with_media(pairing::PairingTransportState& state,
                                                    vault::CredentialStore& store, std::string_view window_label,
                                                    const core::JsonArguments& arguments) noexcept;

}  // namespace tavra::commands
