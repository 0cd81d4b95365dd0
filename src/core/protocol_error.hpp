#pragma once

#include <cstdint>

namespace tavra {

// One-byte failure codes of the service protocol and account connection flows; 255 is success.
// Only the command layer turns them into user texts.
enum class ProtocolErrorCode : std::uint8_t {
    ShellOpenFailed = 0,  // the call that opens an approval page in the browser failed
    RefreshNotFound = 1,  // the authorization token refresh was answered 404
    SetupRefused = 2,     // client, base URL or endpoint refused; broken lock; no pending attempt
    InvalidData = 3,      // answer too long, unreadable or refused by its check; malformed callback link
    StreamTransport = 4,  // transport failure while a streamed reply was being received
    RequestFailed = 7,    // request failed, status outside 200..299, or a streamed reply was rejected
    VaultFailure = 8,     // a credential vault failure as seen by a flow
};

}  // namespace tavra
