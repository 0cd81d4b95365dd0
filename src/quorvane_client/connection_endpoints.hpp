/*
 * Holds the request paths as compile-time constants, relative to the service origin, and gathers
 * the fixed ones into one array that can be searched. A flow picks its path by name; the token
 * refresh, for example, passes its constant to prepare_connection_endpoint, which joins it to the
 * base. The completion lookup is kept apart as a prefix because its path ends in a message id that
 * differs between requests.
 */
#pragma once

// The service endpoints of the authorization connection: each path is written here once, and the
// endpoint gate allows exactly these (and the completion lookup).

#include <array>
#include <string_view>

namespace tavra::quorvane {

inline constexpr std::string_view kChatStreamPath = "/api/desktop/v2/chat/stream";
inline constexpr std::string_view kMediaUploadPath = "/api/desktop/v2/media/upload";
inline constexpr std::string_view kTokenRefreshPath = "/api/desktop/v2/token/refresh";
inline constexpr std::string_view kActivityInboxPath = "/api/desktop/v2/activity/inbox";
inline constexpr std::string_view kContinuityArchivePath = "/api/desktop/v2/continuity/archive";
inline constexpr std::string_view kAuthorizationStartPath = "/api/desktop/v2/authorization/start";
inline constexpr std::string_view kContinuityTimelinePath = "/api/desktop/v2/continuity/timeline";
// The query is part of the constant, so the array entry carries it too: the same path without
// `?limit=50`, or with another limit, is a different string.
inline constexpr std::string_view kChatHistoryPath = "/api/desktop/v2/chat/history?limit=50";
inline constexpr std::string_view kAuthorizationCompletePath = "/api/desktop/v2/authorization/complete";
inline constexpr std::string_view kProactiveAckPath = "/api/desktop/v2/activity/proactive/ack";
inline constexpr std::string_view kProactiveClaimPath = "/api/desktop/v2/activity/proactive/claim";
inline constexpr std::string_view kProactiveInboxPath = "/api/desktop/v2/activity/proactive/inbox";
inline constexpr std::string_view kProactiveActionPath = "/api/desktop/v2/activity/proactive/action";
inline constexpr std::string_view kAuthorizationCompleteApprovedPath =
    "/api/desktop/v2/authorization/complete-approved";

// A new fixed path has to be added here as well as above. The size is written out: a fifteenth
// entry with the size left at 14 does not compile, while a size larger than the list would compile
// and add empty paths at the end.
inline constexpr std::array<std::string_view, 14> kEndpointPaths{
    kChatStreamPath,
    kMediaUploadPath,
    kTokenRefreshPath,
    kActivityInboxPath,
    kContinuityArchivePath,
    kAuthorizationStartPath,
    kContinuityTimelinePath,
    kChatHistoryPath,
    kAuthorizationCompletePath,
    kProactiveAckPath,
    kProactiveClaimPath,
    kProactiveInboxPath,
    kProactiveActionPath,
    kAuthorizationCompleteApprovedPath,
};

// Followed by the message id.
inline constexpr std::string_view kCompletionLookupPrefix = "/api/desktop/v2/chat/completion?clientMessageId=";

}  // namespace tavra::quorvane
