/*
 * Turns a page's chat request into one exchange with the service and answers the whole reply or
 * one fixed text. Both commands take the same path: the arguments are read, then the window, the
 * connection and the content are checked, and then the message goes out. Failures travel back as a
 * ConversationCode and become user text only at the end, through one table per command, so the
 * same code can read differently for text and for media. Nothing is kept here between calls: the
 * connection state and the credential store are the caller's.
 */
#include "commands/quorvane_chat_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/chat_arguments.hpp"
#include "commands/command_arguments.hpp"
#include "commands/connection_command.hpp"
#include "commands/media_chat_send.hpp"
#include "connection_shared/chat_message.hpp"
#include "core/json_arguments.hpp"
#include "core/text.hpp"
#include "quorvane_client/attachment_checks.hpp"
#include "quorvane_client/chat_exchange.hpp"
#include "quorvane_client/chat_wire.hpp"
#include "quorvane_client/connection_endpoints.hpp"
#include "quorvane_client/conversation_code.hpp"
#include "quorvane_client/conversation_session.hpp"
#include "quorvane_client/media_input.hpp"

namespace tavra::commands {

namespace {

constexpr std::string_view kSendMessageCommand = "send_quorvane_message";
constexpr std::string_view kSendMediaCommand = "send_quorvane_message_with_media";

// Codes without a text of their own, such as InvalidData for an empty message, fall to the general
// failure. ChatInterrupted must stay apart from it: its text warns that the request may already
// have had an effect, while the general one only says that the draft is kept.
std::string_view send_message_text(quorvane::ConversationCode code) noexcept {
    switch (code) {
        case quorvane::ConversationCode::ExpiredConnection: return kSendMessageExpired;
        case quorvane::ConversationCode::ChatInterrupted: return kSendMessageInterrupted;
        case quorvane::ConversationCode::ScopeMissing: return kSendMessageNoChat;
        default: return kSendMessageFailure;
    }
}

// UploadUnavailable has its own text here; in send_message_text the same code would read as the
// general failure.
std::string_view send_media_text(quorvane::ConversationCode code) noexcept {
    switch (code) {
        case quorvane::ConversationCode::ExpiredConnection: return kSendMediaExpired;
        case quorvane::ConversationCode::ChatInterrupted: return kSendMediaInterrupted;
        case quorvane::ConversationCode::UploadUnavailable: return kSendMediaUnavailable;
        case quorvane::ConversationCode::ScopeMissing: return kSendMediaNotAllowed;
        default: return kSendMediaFailure;
    }
}

Result<std::string, quorvane::ConversationCode> send_text(quorvane::QuorvaneConnectionState& state,
                                                          vault::CredentialStore& store,
                                                          const SendMessageArguments& arguments,
                                                          const core::Sleeper& sleep) {
    // The limit counts code points after trimming, not bytes: "  olá  " counts as 3, although
    // "olá" takes 4 bytes in UTF-8. `trimmed` only views arguments.content, so the request below
    // copies it into a string of its own. A message of nothing but white space is refused here,
    // before a session is opened.
    const std::string_view trimmed = core::trim_unicode_white_space(arguments.content);
    if (trimmed.empty() || core::utf8_code_point_count(trimmed) > quorvane::kMaxMessageCharacters) {
        return quorvane::ConversationCode::InvalidData;
    }
    auto session = quorvane::open_conversation_session(state, store, quorvane::kChatWriteScope);
    if (!session) return session.error();

    // Made once per send, because the same id goes into the request body and into the exchange's
    // own parameters. Two calls would leave the two naming different messages.
    const std::string client_message_id = connection::new_client_message_id();
    auto url = quorvane::connection_endpoint_url(session->client.base, quorvane::kChatStreamPath);
    if (!url) return quorvane::ConversationCode::SetupRefused;
    const quorvane::ChatRequest request{.content = std::string(trimmed),
                                        .clientMessageId = client_message_id,
                                        .continuityHandoffId = arguments.continuityHandoffId,
                                        .startNewTask = arguments.startNewTask.value_or(false)};
    // The exchange borrows the token, the URL and the id as they stand in this function's locals,
    // so `session` and `url` must stay alive until it returns.
    return quorvane::exchange_streamed_chat(
        {session->client, session->grant.access_token.view(), *url, client_message_id, sleep},
        quorvane::write_chat_request(request));
}

// Shared end of both commands. The table comes in as a function pointer, and it is consulted only
// when there is no reply.
CommandAnswer reply_answer(Result<std::string, quorvane::ConversationCode> reply,
                           std::string_view (*text_of)(quorvane::ConversationCode)) {
    if (!reply) return failure_answer(text_of(reply.error()));
    return value_answer(connection::write_chat_reply(std::move(*reply)));
}

}  // namespace

CommandAnswer send_quorvane_message(quorvane::QuorvaneConnectionState& state, vault::CredentialStore& store,
                                    std::string_view window_label, const core::JsonArguments& page_arguments,
                                    const core::Sleeper& sleep) noexcept {
    // The outer try also covers reading the arguments, which happens before
    // run_main_window_command is entered. An exception leaving a noexcept function would end the
    // process.
    try {
        const auto arguments = core::read_arguments<SendMessageArguments>(page_arguments);
        if (!arguments) return invalid_arguments_answer(kSendMessageCommand, arguments.error());
        return run_main_window_command(window_label, kSendMessageWindowRefusal, kSendMessageFailure, [&] {
            if (!is_connected(state)) return failure_answer(kSendMessageNotConnected);
            // Resuming a task and starting a new one exclude each other. A handoff id with
            // startNewTask true is refused; the same id with startNewTask false or absent goes on.
            if (arguments->continuityHandoffId && arguments->startNewTask.value_or(false)) {
                return failure_answer(kSendMessageResumeConflict);
            }
            return reply_answer(send_text(state, store, *arguments, sleep), send_message_text);
        });
    } catch (...) {
        return failure_answer(kSendMessageFailure);
    }
}

CommandAnswer send_quorvane_message_with_media(quorvane::QuorvaneConnectionState& state, vault::CredentialStore& store,
                                               std::string_view window_label, const core::JsonArguments& page_arguments,
                                               const core::Sleeper& sleep) noexcept {
    try {
        auto arguments = core::read_arguments<SendMediaArguments>(page_arguments);
        if (!arguments) return invalid_arguments_answer(kSendMediaCommand, arguments.error());
        return run_main_window_command(window_label, kSendMediaWindowRefusal, kSendMediaFailure, [&] {
            if (!is_connected(state)) return failure_answer(kSendMediaNotConnected);
            // The untrimmed text: what the user typed is what is refused.
            if (core::utf8_code_point_count(arguments->content) > quorvane::kMaxMessageCharacters ||
                arguments->attachments.empty() || arguments->attachments.size() > quorvane::kMaxAttachments) {
                // Reached for text over the limit, for no attachments and for more than
                // kMaxAttachments. Empty text alone does not lead here, unlike in send_text: an
                // attachment can go without words.
                return failure_answer(kSendMediaInvalid);
            }
            return reply_answer(
                send_quorvane_media_message(state, store, arguments->content, arguments->attachments, sleep),
                send_media_text);
        });
    } catch (...) {
        return failure_answer(kSendMediaFailure);
    }
}

}  // namespace tavra::commands
