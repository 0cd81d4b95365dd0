#pragma once

// The faults the service simulator can be told to show, one knob each, and the named sets of them a
// person picks when running the program against it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tavra::simulator {

enum class ChatFault : std::uint8_t {
    None,
    CutAfterBytes,     // the connection drops after `cut_after_bytes` bytes of the streamed reply
    ErrorEvent,        // the stream ends in an error event
    DoneForAnotherId,  // the done event names another message
    NoDoneEvent,       // the stream ends after the chunks, without a done event
    Oversized,         // the stream runs past 128 KiB without a done event
};

enum class LookupBehaviour : std::uint8_t {
    Truthful,       // a received message is completed with its reply; any other is not_found
    AlwaysPending,  // the reply never gets ready
};

// What goes wrong with the proactive notices' claim and acknowledgements.
enum class NoticeFault : std::uint8_t {
    None,
    MalformedLastClaim,  // the last claim of every claim answer carries a receipt token one byte short
    AckFails,            // every acknowledgement answers 500 (nothing is acknowledged)
    AckRefused,          // every acknowledgement answers {"acknowledged":false}
};

// What the update endpoint offers, and how the offered package arrives.
enum class UpdateOffer : std::uint8_t {
    None,              // 204: no update
    Newer,             // the published release, as published
    Older,             // a release older than the running version
    Unsigned,          // the published release with an empty signature
    OtherKey,          // the published package signed with a key of the simulator's own
    TamperedPackage,   // the package's last byte changed after signing
    OversizedPackage,  // the package streams on past 256 MiB
    SlowDownload,      // the package arrives in small pieces, a quarter second apart
    ServerError,       // the update endpoint answers 500
};

// Faults of the device pairing connection's endpoints (start, redeem, token refresh).
enum class PairingFault : std::uint8_t {
    None,
    CutAnswer,        // a success answer drops halfway through its body
    MalformedAnswer,  // a success answer's body is not whole JSON (its last byte is missing)
    ServerError,      // every pairing endpoint answers 500
    RefreshRefused,   // every pairing token refresh answers 401
};

// Faults of the device pairing connection's chat answer, each a shape its reader must refuse.
enum class PairingChatFault : std::uint8_t {
    None,
    CommentLine,       // a comment line (": keep-alive") before the first event
    DataWithoutBlank,  // the first event's line is "data:" without its blank
    UnknownMember,     // the first chunk event carries a key the events do not define
    ErrorEvent,        // accepted, thinking, then an error event
    DoneForAnotherId,  // the done event names another message
    NonUtf8,           // a chunk's line holds a byte that is not UTF-8
};

struct Scenario {
    ChatFault chat_fault = ChatFault::None;
    std::size_t cut_after_bytes = 0;
    std::chrono::milliseconds chat_head_delay{0};  // before the chat answer's head
    LookupBehaviour lookup = LookupBehaviour::Truthful;
    int server_error = 0;            // set: the chat, lookup, history and upload endpoints answer it
    int flaky_upload_status = 0;     // set: the first attempt of every upload answers it
    bool refresh_not_found = false;  // every token refresh answers 404
    NoticeFault notice_fault = NoticeFault::None;
    // The recent-work, inbox, notice and archive endpoints answer one byte past their size limits.
    bool oversized_activity = false;
    UpdateOffer update = UpdateOffer::None;
    PairingFault pairing_fault = PairingFault::None;
    PairingChatFault pairing_chat_fault = PairingChatFault::None;
    int pairing_upload_status = 0;  // set: every device pairing upload answers it
    // A request that arrives on a kept-alive connection is handled, then its connection is closed
    // without an answer, as by a service dropping an idle connection just as the request came.
    bool drop_on_reused_connection = false;
};

struct NamedScenario {
    std::string_view name;
    std::string_view description;
    Scenario scenario;
};

[[nodiscard]] std::span<const NamedScenario> named_scenarios() noexcept;
[[nodiscard]] std::optional<Scenario> scenario_named(std::string_view name) noexcept;

}  // namespace tavra::simulator
