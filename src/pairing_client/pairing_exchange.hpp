#pragma once

// One JSON request of the device pairing connection and its bounded answer, and the reading of that
// answer's body into a record.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json_reader.hpp"
#include "core/protocol_error.hpp"
#include "core/result.hpp"
#include "core/secret_text.hpp"
#include "pairing_client/pairing_client.hpp"
#include "pairing_client/pairing_wire.hpp"

namespace tavra::pairing {

// An answer's status and, for a success status, its body. Bodies carry tokens, so they wipe
// themselves.
struct PairingAnswer {
    long status = 0;
    core::SecretText body;
};

// POSTs `body` as JSON with `Accept: application/json` under the client's time-out. Only a success
// answer has its body read, and reading stops one byte past `limit` instead of holding whatever the
// server sends. RequestFailed when nothing usable came back or the body broke off; InvalidData when
// the body is over the limit.
[[nodiscard]] Result<PairingAnswer, ProtocolErrorCode> post_pairing_json(const PairingClient& client,
                                                                         const std::string& url, core::SecretText body,
                                                                         std::size_t limit);

// The body of an answer whose status the caller has accepted, read as `Record` by `parse`: InvalidData
// when it is longer than `limit` (exactly `limit` bytes is accepted) or does not read. Values are not
// checked: that is the caller's.
template <class Record>
[[nodiscard]] Result<Record, ProtocolErrorCode> read_pairing_answer_body(
    const PairingAnswer& answer, std::size_t limit, Result<Record, core::JsonReadFailure> (*parse)(std::string_view)) {
    const std::string_view body = answer.body.view();
    if (body.size() > limit) return ProtocolErrorCode::InvalidData;
    auto parsed = parse(body);
    if (!parsed) return ProtocolErrorCode::InvalidData;
    return std::move(*parsed);
}

// The grant of a pairing redeem or token refresh, not yet checked.
[[nodiscard]] Result<TokenGrantResponse, ProtocolErrorCode> read_pairing_grant_body(const PairingAnswer& answer,
                                                                                    std::size_t limit);

}  // namespace tavra::pairing
