/*
 * Sends one message with attachments by checking the text and file count, refreshing the token,
 * choosing a route and checking the granted scopes. An inline route puts the file itself into a
 * streamed chat request; the upload route first exchanges each file for an id and then names the
 * ids in a whole-reply request. Both build their own message id and hand the finished body to the
 * exchange. The first error ends the run and is returned as a conversation code, so the chat
 * request comes last on either path.
 */
#include "commands/media_chat_send.hpp"

#include <utility>

#include "connection_shared/chat_message.hpp"
#include "connection_shared/media_rules.hpp"
#include "core/base64.hpp"
#include "core/text.hpp"
#include "core/wipe.hpp"
#include "quorvane_client/attachment_checks.hpp"
#include "quorvane_client/chat_exchange.hpp"
#include "quorvane_client/chat_wire.hpp"
#include "quorvane_client/connection_client.hpp"
#include "quorvane_client/connection_endpoints.hpp"
#include "quorvane_client/connection_token_refresh.hpp"
#include "quorvane_client/media_upload.hpp"

namespace tavra::commands {

namespace {

using quorvane::VornDesktopMediaInput;

// Everything the paths share once the grant is in hand.
struct MediaSend {
    // Reference and view members own nothing: the client, the grant and the message text in the
    // caller must stay alive until the send returns.
    const quorvane::ConnectionClient& client;
    std::string_view access_token;
    std::string_view content;  // trimmed
    const core::Sleeper& sleep;
};

// The JSON body; the inline file's Base64 text, which the body has copied, is wiped at once.
std::string write_wiping_inline(quorvane::ChatRequest& request) {
    std::string body = quorvane::write_chat_request(request);
    for (auto* files : {&request.inlineDocuments, &request.inlineImages}) {
        // Either list may be unset, since an inline send fills just one of them; dereferencing the
        // other would be undefined.
        if (*files) {
            for (quorvane::InlineFile& file : **files) core::wipe(file.bytesBase64);
        }
    }
    return body;
}

Result<std::string, quorvane::ConversationCode> send_inline(const MediaSend& send, VornDesktopMediaInput& file,
                                                            quorvane::MediaRoute route) {
    // The image route accepts exactly one type, and the other route accepts what the document
    // check allows.
    const bool type_ok = route == quorvane::MediaRoute::InlineImage ? file.mimeType == quorvane::kInlineImageType
                                                                    : quorvane::is_inline_document_type(file.mimeType);
    // The size limit applies to the raw bytes, before Base64 makes them a third longer: 3 bytes
    // become 4 characters.
    if (!connection::is_valid_attachment_name(file.name) || !type_ok ||
        !quorvane::is_allowed_file_size(file.bytes.size(), quorvane::kMaxInlineFileBytes)) {
        return quorvane::ConversationCode::InvalidData;
    }
    auto url = quorvane::connection_endpoint_url(send.client.base, quorvane::kChatStreamPath);
    if (!url) return quorvane::ConversationCode::SetupRefused;

    quorvane::InlineFile inline_file{file.name, file.mimeType, core::base64_encode(file.bytes)};
    // Has to follow the encoding, which reads these bytes.
    core::wipe(file.bytes);
    // The body and the exchange must carry the same id, so it is made once and passed to both.
    const std::string client_message_id = connection::new_client_message_id();
    quorvane::ChatRequest request{.content = std::string(send.content), .clientMessageId = client_message_id};
    auto& slot = route == quorvane::MediaRoute::InlineImage ? request.inlineImages : request.inlineDocuments;
    slot.emplace();
    // Moved, because a copy would leave a second Base64 text that the wipe in write_wiping_inline
    // does not reach.
    slot->push_back(std::move(inline_file));
    std::string body = write_wiping_inline(request);
    return quorvane::exchange_streamed_chat({send.client, send.access_token, *url, client_message_id, send.sleep},
                                            std::move(body));
}

Result<std::string, quorvane::ConversationCode> send_uploaded(const MediaSend& send,
                                                              std::vector<VornDesktopMediaInput>& attachments) {
    std::vector<std::string> ids;
    // Files go up one after another and the ids keep their order. If the second of three fails,
    // the third is not uploaded and no chat request is sent, though the first upload has already
    // happened.
    for (VornDesktopMediaInput& file : attachments) {
        auto id = quorvane::upload_connection_media(send.client, send.access_token, file, send.sleep);
        if (!id) return id.error();
        ids.push_back(std::move(*id));
    }
    const std::string client_message_id = connection::new_client_message_id();
    auto url = quorvane::connection_endpoint_url(send.client.base, quorvane::kChatStreamPath);
    if (!url) return quorvane::ConversationCode::SetupRefused;
    const quorvane::ChatRequest request{
        .content = std::string(send.content), .clientMessageId = client_message_id, .attachmentIds = std::move(ids)};
    return quorvane::exchange_whole_chat({send.client, send.access_token, *url, client_message_id, send.sleep},
                                         quorvane::write_chat_request(request));
}

}  // namespace

Result<std::string, quorvane::ConversationCode> send_quorvane_media_message(
    quorvane::QuorvaneConnectionState& state, vault::CredentialStore& store, std::string_view content,
    std::vector<VornDesktopMediaInput>& attachments, const core::Sleeper& sleep) {
    // The limit counts the trimmed text, so surrounding white space costs nothing. An empty text
    // passes, but an empty attachment list does not.
    const std::string_view trimmed = core::trim_unicode_white_space(content);
    if (core::utf8_code_point_count(trimmed) > quorvane::kMaxMessageCharacters || attachments.empty() ||
        attachments.size() > quorvane::kMaxAttachments) {
        return quorvane::ConversationCode::InvalidData;
    }
    auto client = quorvane::build_connection_client();
    if (!client) return quorvane::conversation_code(client.error());
    auto grant = quorvane::refresh_connection_token(state, store);
    if (!grant) return quorvane::conversation_code(grant.error());

    auto route = quorvane::choose_media_route(attachments);
    if (!route) return route.error();
    // Both routes need the chat scope, and the upload route needs the media scope as well. A grant
    // with the chat scope alone can therefore still send a file inline.
    if (!quorvane::has_scope(grant->scopes, quorvane::kChatWriteScope)) return quorvane::ConversationCode::ScopeMissing;
    if (*route == quorvane::MediaRoute::Upload && !quorvane::has_media_write_scope(grant->scopes))
        return quorvane::ConversationCode::ScopeMissing;

    const MediaSend send{*client, grant->access_token.view(), trimmed, sleep};
    if (*route == quorvane::MediaRoute::Upload) return send_uploaded(send, attachments);
    // Just the first file is sent here, so an inline route must never be chosen for a longer list.
    return send_inline(send, attachments.front(), *route);
}

}  // namespace tavra::commands
