/*
 * Uploads one file and gives the public id of the stored asset. The input is checked first, then
 * the bytes go from the caller's buffer into a request that wipes itself, and only then is the
 * endpoint resolved and the request sent. The answer has to pass the status check, the JSON reader
 * and a comparison with the name and type that were sent.
 */
#include "pairing_client/pairing_media_upload.hpp"

#include <optional>
#include <utility>

#include "connection_shared/chat_message.hpp"
#include "connection_shared/media_rules.hpp"
#include "connection_shared/wiped_request.hpp"
#include "core/base64.hpp"
#include "core/wipe.hpp"
#include "pairing_client/pairing_chat_wire.hpp"
#include "pairing_client/pairing_endpoints.hpp"
#include "pairing_client/pairing_exchange.hpp"
#include "pairing_client/pairing_settings.hpp"

namespace tavra::pairing {

namespace {

using connection::ConversationCode;

// Meant for failures only: a 200 would fall to the default and read as Rejected, so the caller
// filters success statuses first.
ConversationCode status_code(long status) noexcept {
    switch (status) {
        case 401:
        case 403: return ConversationCode::ScopeMissing;
        case 404:
        case 503: return ConversationCode::UploadUnavailable;
        default: return ConversationCode::Rejected;
    }
}

}  // namespace

Result<std::string, ConversationCode> upload_pairing_media(const PairingClient& client, std::string_view access_token,
                                                           std::string_view name, std::string_view mime_type,
                                                           std::vector<std::uint8_t>& bytes) {
    // These checks come before the wipe, so input refused here leaves the caller's bytes
    // untouched. A file of exactly kMaxStoredMediaBytes still passes.
    if (!connection::is_valid_attachment_name(name) || !is_pairing_media_type(mime_type) || bytes.empty() ||
        bytes.size() > connection::kMaxStoredMediaBytes) {
        return ConversationCode::InvalidData;
    }
    const std::string upload_id = connection::new_client_message_id();
    // The file's bytes live on only in the request, which wipes them once sent, whatever comes back.
    std::string body(bytes.begin(), bytes.end());
    // From here on the caller's buffer no longer holds the file, even if a later step fails;
    // another try needs the bytes loaded again.
    core::wipe(bytes);
    // The name travels as base64url because a file name may hold characters a header cannot carry.
    // The type can go as it is, having matched one of the fixed types. The URL stays empty until
    // the endpoint is resolved below.
    connection::WipedRequest request(
        core::HttpRequest{"POST",
                          {},
                          {{"Accept", "application/json"},
                           {"Content-Type", "application/octet-stream"},
                           {"X-Vorn-Media-Type", std::string(mime_type)},
                           {"X-Vorn-Media-Name", core::base64url_encode(core::as_bytes(name))},
                           {"X-Vorn-Client-Upload-Id", upload_id}},
                          std::move(body),
                          std::nullopt,
                          nullptr});
    connection::insert_bearer_header(request.get(), connection::BearerPlace::Last, access_token);
    auto url = pairing_endpoint_url(PairingEndpoints::Messaging, client.base, kPairingMediaUploadPath);
    if (!url) return ConversationCode::SetupRefused;
    request.get().url = std::move(*url);

    auto answer =
        core::read_http_answer(client.client, request.get(), kPairingUploadAnswerLimit, core::is_success_status);
    // Wiped here instead of at the end of the function, so the file is not held while the answer
    // is read; the headers with the token last until the request is destroyed.
    core::wipe(request.get().body);
    if (!answer) {
        return answer.error() == core::HttpReadFailure::BodyTooLarge ? ConversationCode::InvalidData
                                                                     : ConversationCode::Rejected;
    }
    if (!core::is_success_status(answer->status)) return status_code(answer->status);
    // Wrapped as a PairingAnswer because the shared reader takes that form, which also makes the
    // body wipe itself.
    const PairingAnswer received{answer->status, core::SecretText(std::move(answer->body))};
    auto uploaded = read_pairing_answer_body<connection::MediaUploadResponse>(received, kPairingUploadAnswerLimit,
                                                                              parse_pairing_media_upload_response);
    if (!uploaded) return ConversationCode::InvalidData;
    // A success status is not enough: an asset that does not match the name and type sent gives
    // InvalidData and no id.
    if (!connection::validate_media_upload_asset(uploaded->asset, name, mime_type)) {
        return ConversationCode::InvalidData;
    }
    return std::move(uploaded->asset.publicId);
}

}  // namespace tavra::pairing
