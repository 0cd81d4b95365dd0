#pragma once

// The service's side of the contract, as the simulator keeps it: the fixed values both connections
// agree on, written here once and never taken from the client's own constants. A client whose copy
// drifts then meets a service that refuses it, and a test fails. Where the published protocol gives
// a value it is copied byte for byte; where it only fixes a shape (the identifier prefixes: their
// length, and that each kind has its own), the text is the one the service issues.

#include <cstddef>
#include <string>
#include <string_view>

#include "updater/build_platform.hpp"

namespace tavra::simulator {

// --- hosts: the names the test certificate (tests/support/certs/make-certs.sh) is made out to ---
inline constexpr std::string_view kAuthorizationHost = "desktop.quorvane.com";
inline constexpr std::string_view kPairingHost = "canary.quorvane.com";

// --- what the desktop program must say of itself; a start or refresh that says otherwise is refused ---
inline constexpr std::string_view kAuthorizationProtocol = "vorn-desktop-v2";
inline constexpr std::string_view kPairingProtocol = "vorn-desktop-v1";
inline constexpr std::string_view kDeviceName = "Vorn Desktop";
// The service knows the desktop program only as a Windows client, whatever system it runs on.
inline constexpr std::string_view kPlatform = "windows";
inline constexpr std::string_view kClientVersion = "2.4.19";

// --- the authorization connection ---
inline constexpr std::string_view kStartPath = "/api/desktop/v2/authorization/start";
inline constexpr std::string_view kApprovalPagePath = "/autorizar-vorn";
// Where the service sends the browser back to the desktop program once an attempt is approved.
inline constexpr std::string_view kCallbackLink = "vorn-quorvane://auth/callback";
inline constexpr std::string_view kApprovedPath = "/api/desktop/v2/authorization/complete-approved";
inline constexpr std::string_view kCompletePath = "/api/desktop/v2/authorization/complete";
inline constexpr std::string_view kRefreshPath = "/api/desktop/v2/token/refresh";
inline constexpr std::string_view kChatPath = "/api/desktop/v2/chat/stream";
inline constexpr std::string_view kCompletionPath = "/api/desktop/v2/chat/completion";
inline constexpr std::string_view kHistoryPath = "/api/desktop/v2/chat/history";
inline constexpr std::string_view kUploadPath = "/api/desktop/v2/media/upload";
inline constexpr std::string_view kTimelinePath = "/api/desktop/v2/continuity/timeline";
inline constexpr std::string_view kArchivePath = "/api/desktop/v2/continuity/archive";
inline constexpr std::string_view kActivityInboxPath = "/api/desktop/v2/activity/inbox";
inline constexpr std::string_view kClaimPath = "/api/desktop/v2/activity/proactive/claim";
inline constexpr std::string_view kAckPath = "/api/desktop/v2/activity/proactive/ack";
inline constexpr std::string_view kNoticeInboxPath = "/api/desktop/v2/activity/proactive/inbox";
inline constexpr std::string_view kNoticeActionPath = "/api/desktop/v2/activity/proactive/action";

// What the service puts before the items it issues on this connection: 9 characters each, one per kind.
inline constexpr std::string_view kAccessTokenPrefix = "vorn_at2_";
inline constexpr std::string_view kRefreshTokenPrefix = "vorn_rt2_";
inline constexpr std::string_view kRequestIdPrefix = "vorn_rq2_";
inline constexpr std::string_view kCodePrefix = "vorn_ac2_";
// Proactive notices: 10 characters each.
inline constexpr std::string_view kProactiveEventIdPrefix = "vorn_evt2_";
inline constexpr std::string_view kProactiveActionIdPrefix = "vorn_act2_";
inline constexpr std::string_view kReceiptTokenPrefix = "vorn_rcp2_";
// Uploaded files, on both connections: 8 characters.
inline constexpr std::string_view kMediaIdPrefix = "vornmed_";

static_assert(kAccessTokenPrefix.size() == 9 && kRefreshTokenPrefix.size() == 9 && kRequestIdPrefix.size() == 9 &&
              kCodePrefix.size() == 9);
static_assert(kProactiveEventIdPrefix.size() == 10 && kProactiveActionIdPrefix.size() == 10 &&
              kReceiptTokenPrefix.size() == 10);
static_assert(kMediaIdPrefix.size() == 8);

// The largest answers the desktop program is bound to accept: its limit on every answer of this
// connection, and the smaller one on an archive answer. The oversized scenario pads one byte past them.
inline constexpr std::size_t kConnectionAnswerLimit = 131'072;
inline constexpr std::size_t kArchiveAnswerLimit = 1'024;

// --- the device pairing connection ---
inline constexpr std::string_view kPairingStartPath = "/api/desktop/v1/pairing/start";
inline constexpr std::string_view kPairingApprovalPagePath = "/parear-dispositivo";
inline constexpr std::string_view kPairingRedeemPath = "/api/desktop/v1/pairing/redeem";
inline constexpr std::string_view kPairingRefreshPath = "/api/desktop/v1/token/refresh";
inline constexpr std::string_view kPairingChatPath = "/api/desktop/v1/chat/stream";
inline constexpr std::string_view kPairingUploadPath = "/api/desktop/v1/media/upload";
inline constexpr std::string_view kContextTimelinePath = "/api/desktop/v1/context/timeline";

// 8 characters each, one per kind.
inline constexpr std::string_view kPairingRequestIdPrefix = "vrn_rq1_";
inline constexpr std::string_view kPairingAccessTokenPrefix = "vrn_at1_";
inline constexpr std::string_view kPairingRefreshTokenPrefix = "vrn_rt1_";

static_assert(kPairingRequestIdPrefix.size() == 8 && kPairingAccessTokenPrefix.size() == 8 &&
              kPairingRefreshTokenPrefix.size() == 8);

// Letters and digits a confirmation code is made of (no 0 or 1, which read like O and I).
inline constexpr std::string_view kConfirmationCodeAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ23456789";

// --- updates ---
// The release of the running version for the processor the tests were built for. The processor is
// not the service's to fix: it publishes a package per processor, and only the compiler knows which
// one this build is, so it is the one value taken from the program.
inline const std::string kReleasePath =
    "/api/desktop/releases/v1/linux/" + std::string(updater::kBuildArch) + "/" + std::string(kClientVersion);
inline const std::string kReleasePlatformKey = "linux-" + std::string(updater::kBuildArch);
inline constexpr std::string_view kPackagePath = "/api/desktop/releases/packages/tavra-bot-desktop";

}  // namespace tavra::simulator
