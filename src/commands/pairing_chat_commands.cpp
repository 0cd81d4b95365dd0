/*
 * Answers the page's two send commands over the pairing connection, one for plain text and one for
 * text with files. Each reads its arguments, passes the window check, requires a paired state and
 * checks the content before any request goes out. The helpers then build a client, refresh the
 * token, check its scopes and send a single chat request, the media one after uploading the files.
 * Failures travel as conversation codes until the command turns them into one of its fixed texts.
 */
#include "commands/pairing_chat_commands.hpp"

#include <string>
#include <utility>
#include <vector>

#include "commands/chat_arguments.hpp"
#include "commands/command_arguments.hpp"
#include "commands/connection_command.hpp"
#include "connection_shared/chat_message.hpp"
#include "connection_shared/conversation_code.hpp"
#include "core/text.hpp"
#include "core/wipe.hpp"
#include "pairing_client/pairing_chat_exchange.hpp"
#include "pairing_client/pairing_chat_wire.hpp"
#include "pairing_client/pairing_client.hpp"
#include "pairing_client/pairing_media_upload.hpp"
#include "pairing_client/pairing_settings.hpp"
#include "pairing_client/pairing_token_refresh.hpp"
#include "quorvane_client/attachment_checks.hpp"
#include "quorvane_client/media_input.hpp"

namespace tavra::commands {

namespace {

using connection::ConversationCode;

// Passed along when the arguments cannot be read, to say which command was called.
constexpr std::string_view kSendTextCommand = "send_text_message";
constexpr std::string_view kSendMediaCommand = "send_message_with_media";

// Looks at a snapshot, so a change to the state after this check goes unnoticed here.
bool is_paired(pairing::PairingTransportState& state) {
    return pairing::pairing_snapshot(state).pairing == pairing::PairingWord::Paired;
}

// Two codes have a text of their own and the rest share the general failure. SetupRefused, which
// send_media returns for missing scopes, lands in the default branch, so the page is not shown the
// "not allowed" text for it.
std::string_view media_text(ConversationCode code) noexcept {
    switch (code) {
        case ConversationCode::UploadUnavailable: return kSendPairingMediaUnavailable;
        case ConversationCode::ScopeMissing: return kSendPairingMediaNotAllowed;
        default: return kSendPairingMediaFailure;
    }
}

// Expects text that is already trimmed and checked, as it applies no length or emptiness test
// itself.
Result<std::string, ConversationCode> send_text(pairing::PairingTransportState& state, vault::CredentialStore& store,
                                                std::string_view trimmed) {
    const auto client = pairing::build_pairing_client();
    if (!client) return connection::conversation_code(client.error());
    const auto grant = pairing::refresh_pairing_token(state, store, *client);
    if (!grant) return connection::conversation_code(grant.error());
    // Scopes are known only from the refreshed grant, so this test cannot come earlier.
    if (!connection::has_scope(grant->scopes, pairing::kPairingChatWriteScope)) return ConversationCode::ScopeMissing;

    // One id serves both the request body and the exchange call, and the two must match.
    const std::string client_message_id = connection::new_client_message_id();
    auto reply = pairing::send_pairing_chat(*client, grant->access_token.view(),
                                            pairing::write_text_chat_request({std::string(trimmed), client_message_id}),
                                            client_message_id);
    if (!reply) return connection::conversation_code(reply.error());
    return std::move(*reply);
}

Result<std::string, ConversationCode> send_media(pairing::PairingTransportState& state, vault::CredentialStore& store,
                                                 std::string_view content,
                                                 std::vector<quorvane::VornDesktopMediaInput>& attachments) {
    const auto client = pairing::build_pairing_client();
    if (!client) return connection::conversation_code(client.error());
    // A view into the caller's content, copied only when the chat request is built, so that
    // content must stay unchanged through the uploads.
    const std::string_view trimmed = core::trim_unicode_white_space(content);
    const auto grant = pairing::refresh_pairing_token(state, store, *client);
    if (!grant) return connection::conversation_code(grant.error());
    // Unlike the upload's own refusals, a grant without these scopes reads as a failed set-up.
    if (!connection::has_scope(grant->scopes, pairing::kPairingChatWriteScope) ||
        !connection::has_scope(grant->scopes, pairing::kPairingMediaWriteScope)) {
        return ConversationCode::SetupRefused;
    }
    // Points into the grant, which therefore has to live until the chat request is done.
    const std::string_view token = grant->access_token.view();

    std::vector<std::string> ids;
    for (quorvane::VornDesktopMediaInput& file : attachments) {
        auto id = pairing::upload_pairing_media(*client, token, file.name, file.mimeType, file.bytes);
        // The upload's code is returned as it is, which lets media_text tell its refusals apart,
        // while client, refresh and chat errors are converted first. Returning here also keeps a
        // message with only some of its files from being sent.
        if (!id) return id.error();
        ids.push_back(std::move(*id));
    }
    const std::string client_message_id = connection::new_client_message_id();
    auto reply = pairing::send_pairing_chat(
        *client, token, pairing::write_media_chat_request({std::string(trimmed), client_message_id, std::move(ids)}),
        client_message_id);
    if (!reply) return connection::conversation_code(reply.error());
    return std::move(*reply);
}

}  // namespace

// Refusals come in a fixed order: unreadable arguments, wrong window, not paired, invalid text,
// failed send. The page sees the first that applies.
CommandAnswer send_text_message(pairing::PairingTransportState& state, vault::CredentialStore& store,
                                std::string_view window_label, const core::JsonArguments& page_arguments) noexcept {
    try {
        const auto arguments = core::read_arguments<SendTextArguments>(page_arguments);
        if (!arguments) return invalid_arguments_answer(kSendTextCommand, arguments.error());
        return run_main_window_command(window_label, kSendTextWindowRefusal, kSendTextFailure, [&] {
            if (!is_paired(state)) return failure_answer(kSendTextNotPaired);
            const std::string_view trimmed = core::trim_unicode_white_space(arguments->content);
            // Emptiness is judged on the trimmed text but length on the untrimmed one. A message
            // of exactly the maximum length plus one trailing space is refused, and so is one made
            // of white space alone.
            if (trimmed.empty() || core::utf8_code_point_count(arguments->content) > quorvane::kMaxMessageCharacters) {
                return failure_answer(kSendTextInvalid);
            }
            auto reply = send_text(state, store, trimmed);
            // The code is dropped, so a missing scope and a network failure read the same to the
            // page.
            if (!reply) return failure_answer(kSendTextFailure);
            return value_answer(connection::write_chat_reply(std::move(*reply)));
        });
    } catch (...) {
        // Reading the arguments happens outside run_main_window_command, and an exception from it
        // would end the program at the noexcept boundary.
        return failure_answer(kSendTextFailure);
    }
}

CommandAnswer send_message_with_media(pairing::PairingTransportState& state, vault::CredentialStore& store,
                                      std::string_view window_label,
                                      const core::JsonArguments& page_arguments) noexcept {
    try {
        // Not const, because the upload takes the bytes as mutable and the guard below overwrites
        // them.
        auto arguments = core::read_arguments<SendMediaArguments>(page_arguments);
        if (!arguments) return invalid_arguments_answer(kSendMediaCommand, arguments.error());
        // Declared before the window check, so its destructor runs on every later exit, including
        // a refusal or an exception, and after the answer has been built.
        const core::WipeOnExit wipe_files{arguments->attachments};
        return run_main_window_command(window_label, kSendPairingMediaWindowRefusal, kSendPairingMediaFailure, [&] {
            if (!is_paired(state)) return failure_answer(kSendPairingMediaNotPaired);
            // Unlike the text command, an empty text is accepted here, since the files can stand
            // alone. The length is again counted before trimming.
            if (core::utf8_code_point_count(arguments->content) > quorvane::kMaxMessageCharacters ||
                arguments->attachments.empty() || arguments->attachments.size() > quorvane::kMaxAttachments) {
                return failure_answer(kSendPairingMediaInvalid);
            }
            auto reply = send_media(state, store, arguments->content, arguments->attachments);
            if (!reply) return failure_answer(media_text(reply.error()));
            return value_answer(connection::write_chat_reply(std::move(*reply)));
        });
    } catch (...) {
        return failure_answer(kSendPairingMediaFailure);
    }
}

}  // namespace tavra::commands
