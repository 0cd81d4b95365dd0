#pragma once

// Sending a chat message, with or without attachments, over the authorization connection, and
// giving the page the assistant's whole reply.

#include <string_view>

#include "commands/command_answer.hpp"
#include "core/json_arguments.hpp"
#include "core/sleeper.hpp"
#include "quorvane_client/connection_state.hpp"
#include "secure_vault/credential_store.hpp"

namespace tavra::commands {

inline constexpr std::string_view kSendMessageWindowRefusal = "janela não autorizada a enviar mensagem";
inline constexpr std::string_view kSendMessageNotConnected = "conecte sua conta Tavra Bot antes de enviar uma mensagem";
inline constexpr std::string_view kSendMessageResumeConflict = "novo trabalho não aceita uma retomada selecionada";
inline constexpr std::string_view kSendMessageExpired =
    "a conexão desta conta expirou ou foi revogada. Entre novamente para continuar";
inline constexpr std::string_view kSendMessageInterrupted =
    "a conexão foi interrompida antes da confirmação final. O Tavra Bot não reenviou a solicitação para evitar "
    "duplicar uma ação externa; consulte o histórico antes de tentar novamente";
inline constexpr std::string_view kSendMessageNoChat = "o chat ainda não está disponível para sua conta Tavra Bot";
inline constexpr std::string_view kSendMessageFailure =
    "não foi possível concluir o chat conectado agora; seu rascunho foi preservado nesta janela";

inline constexpr std::string_view kSendMediaWindowRefusal = "janela não autorizada a enviar mídia";
inline constexpr std::string_view kSendMediaNotConnected = "conecte sua conta Tavra Bot antes de enviar mídia";
inline constexpr std::string_view kSendMediaInvalid = "a mensagem ou os anexos não são válidos";
inline constexpr std::string_view kSendMediaExpired = "a conexão da sua conta expirou. Entre novamente para continuar";
inline constexpr std::string_view kSendMediaInterrupted =
    "a conexão foi interrompida antes da confirmação final. Seu envio não foi repetido";
inline constexpr std::string_view kSendMediaUnavailable =
    "o envio de arquivo está temporariamente indisponível. Seu rascunho foi preservado";
inline constexpr std::string_view kSendMediaNotAllowed = "o envio de arquivos ainda não está disponível nesta conexão";
inline constexpr std::string_view kSendMediaFailure =
    "não foi possível enviar o arquivo agora. Seu rascunho foi preservado";

// Arguments {"content": text, "continuityHandoffId"?: integer, "startNewTask"?: boolean}. Answers
// {"content": reply} or one of the texts above. Blocks on the network and on the pauses of the
// completion lookup (worker pool); `sleep` is only replaced by tests.
[[nodiscard]] CommandAnswer send_quorvane_message(quorvane::QuorvaneConnectionState& state,
                                                  vault::CredentialStore& store, std::string_view window_label,
                                                  const core::JsonArguments& arguments,
                                                  const core::Sleeper& sleep = core::sleep_on_thread) noexcept;

// Arguments {"content": text, "attachments": [{"name", "mimeType", "bytes"}]}. Answers
// {"content": reply} or one of the texts above.
[[nodiscard]] CommandAnswer send_quorvane_message_with_media(
    quorvane::QuorvaneConnectionState& state, vault::CredentialStore& store, std::string_view window_label,
    const core::JsonArguments& arguments, const core::Sleeper& sleep = core::sleep_on_thread) noexcept;

}  // namespace tavra::commands
