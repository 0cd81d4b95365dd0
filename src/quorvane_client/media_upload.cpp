/*
 * Uploads one attachment in at most two attempts that share the same body, headers and upload id.
 * upload_connection_media checks the file, builds a single request and sends it in a loop; judge
 * sorts each answer into a stored asset, a final code or a retry. Only a retry keeps the loop
 * going, and the asset is compared with the file before its publicId is returned.
 */
#include "quorvane_client/media_upload.hpp"

#include <optional>
#include <utility>

#include "connection_shared/chat_message.hpp"
#include "connection_shared/media_rules.hpp"
#include "core/base64.hpp"
#include "core/wipe.hpp"
#include "quorvane_client/attachment_checks.hpp"
#include "quorvane_client/chat_wire.hpp"
#include "quorvane_client/connection_endpoints.hpp"
#include "quorvane_client/connection_settings.hpp"
#include "quorvane_client/service_fetch.hpp"

namespace tavra::quorvane {

namespace {

// Counts the first try too, so 2 means one repeat.
constexpr int kUploadAttempts = 2;

// How one attempt ended: the stored asset, a final code, or a failure worth one more try.
struct AttemptOutcome {
    std::optional<connection::MediaUploadAsset> asset;
    std::optional<ConversationCode> code;  // neither: retryable
};

AttemptOutcome final_code(ConversationCode code) { return {std::nullopt, code}; }

// Order matters: specific statuses are sorted out before the general non-2xx test, which would
// otherwise turn 404 and 503 into InvalidData.
AttemptOutcome judge(const Result<FetchedAnswer, FetchFailure>& answer) {
    if (!answer) {
        if (answer.error() == FetchFailure::TooLarge) return final_code(ConversationCode::InvalidData);
        return {};  // no answer, or a success body that broke off
    }
    const long status = answer->status;
    if (status == 404) return final_code(ConversationCode::UploadUnavailable);
    if (status == 401 || status == 403) return final_code(ConversationCode::ScopeMissing);
    if (status >= 500 && status <= 599) return {};
    if (!core::is_success_status(status)) return final_code(ConversationCode::InvalidData);
    auto parsed = parse_connection_media_upload_response(answer->body);
    if (!parsed) return final_code(ConversationCode::InvalidData);
    return {std::move(parsed->asset), std::nullopt};
}

// A file name may hold non-ASCII letters, which header values do not carry reliably; base64url
// turns its bytes into plain ASCII.
std::string media_name_header(std::string_view name) { return core::base64url_encode(core::as_bytes(name)); }

}  // namespace

Result<std::string, ConversationCode> upload_connection_media(const ConnectionClient& client,
                                                              std::string_view access_token,
                                                              VornDesktopMediaInput& attachment,
                                                              const core::Sleeper& sleep) {
    if (!connection::is_valid_attachment_name(attachment.name) || !is_allowed_media_type(attachment.mimeType) ||
        !is_allowed_file_size(attachment.bytes.size(), kMaxUploadFileBytes)) {
        return ConversationCode::InvalidData;
    }
    // Made once, outside the loop: a new id per attempt would make the repeat look like a second
    // file.
    const std::string upload_id = connection::new_client_message_id();

    // The bytes move once, into the one body both attempts send; the request wipes it when it goes.
    std::string kept(attachment.bytes.begin(), attachment.bytes.end());
    // The checks above return with the bytes intact; past this line a failure leaves the caller
    // without them.
    core::wipe(attachment.bytes);
    WipedRequest request(core::HttpRequest{"POST",
                                           {},
                                           {{"Accept", "application/json"},
                                            {"Content-Type", "application/octet-stream"},
                                            {"X-Vorn-Media-Type", attachment.mimeType},
                                            {"X-Vorn-Media-Name", media_name_header(attachment.name)},
                                            {"X-Vorn-Client-Upload-Id", upload_id}},
                                           std::move(kept),
                                           kMediaUploadTimeout,
                                           nullptr});
    connection::insert_bearer_header(request.get(), connection::BearerPlace::Last, access_token);

    std::optional<connection::MediaUploadAsset> asset;
    // With a 503 and then a good 200, the first pass finds no asset, pauses and repeats, and the
    // second ends the loop. With two 503s the second pass skips the pause, since 1 + 1 is not
    // below 2, and asset stays empty.
    for (int attempt = 0; attempt < kUploadAttempts && !asset; ++attempt) {
        auto url = connection_endpoint_url(client.base, kMediaUploadPath);
        if (!url) return ConversationCode::SetupRefused;
        request.get().url = std::move(*url);
        AttemptOutcome outcome = judge(fetch_success_body(client.client, request.get(), kMediaUploadAnswerLimit));
        if (outcome.code) return *outcome.code;
        if (outcome.asset) {
            asset = std::move(outcome.asset);
        } else if (attempt + 1 < kUploadAttempts) {
            sleep(kUploadRetryPause);
        }
    }
    if (!asset) return ConversationCode::UploadUnavailable;
    // Runs after the loop, so a stored asset that does not match the name or type is final and not
    // uploaded again.
    if (!connection::validate_media_upload_asset(*asset, attachment.name, attachment.mimeType)) {
        return ConversationCode::InvalidData;
    }
    return std::move(asset->publicId);
}

}  // namespace tavra::quorvane
