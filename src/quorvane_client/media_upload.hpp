#pragma once

// One attachment uploaded to the authorization connection's media endpoint, ahead of the chat
// request that names it. The only request of this connection that is ever repeated: once, after a
// pause, when the service failed or no answer could be read.

#include <chrono>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/sleeper.hpp"
#include "quorvane_client/connection_client.hpp"
#include "quorvane_client/conversation_code.hpp"
#include "quorvane_client/media_input.hpp"

namespace tavra::quorvane {

inline constexpr std::chrono::milliseconds kUploadRetryPause{350};

// Checks the file (name, upload type, size) and uploads its bytes, which it takes out of
// `attachment` and wipes afterwards. Both attempts carry the same upload id, so the service can tell
// a repeat from a new file. The stored asset's `publicId`, or: InvalidData (a check failed, another
// status, an answer too large, unreadable or not describing this file), UploadUnavailable (404, or
// a second server error or failed read), ScopeMissing (401, 403), SetupRefused (endpoint refused).
[[nodiscard]] Result<std::string, ConversationCode> upload_connection_media(const ConnectionClient& client,
                                                                            std::string_view access_token,
                                                                            VornDesktopMediaInput& attachment,
                                                                            const core::Sleeper& sleep);

}  // namespace tavra::quorvane
