/*
 * Keeps a constant table that pairs a scenario's name and description with the set of simulator
 * settings it stands for, and answers two questions over it: what there is to pick from, and which
 * settings a given name means. The first hands out a view of the table itself, for listing; the
 * second walks the table from the top and returns a copy of the settings it finds. Nothing here
 * changes after start-up, so both can be called from several threads without a lock.
 */
#include "support/simulator/scenario.hpp"

#include <array>

namespace tavra::simulator {

namespace {

using std::chrono::milliseconds;

// The row count is written by hand and has to change with the rows: an extra row does not compile,
// but a count set too high leaves rows with an empty name at the end. The early rows fill Scenario
// by position, so a new member must not go in among its first seven. For "stream-cut" the values
// read: cut the chat, after 80 bytes, no head delay, truthful lookup, no server error, no upload
// error, refresh works. Later rows name the one member they set and leave the others at their
// defaults.
const std::array<NamedScenario, 38> kScenarios{{
    {"normal", "every endpoint answers as the service does", {}},
    {"stream-cut",
     "the reply stream drops after 80 bytes; the completion lookup finds the reply",
     {ChatFault::CutAfterBytes, 80, milliseconds(0), LookupBehaviour::Truthful, 0, 0, false}},
    {"stream-cut-lost",
     "the reply stream drops after 80 bytes; the lookup answers pending for ever",
     {ChatFault::CutAfterBytes, 80, milliseconds(0), LookupBehaviour::AlwaysPending, 0, 0, false}},
    {"error-event",
     "the reply stream ends in an error event",
     {ChatFault::ErrorEvent, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 0, false}},
    {"done-other-id",
     "the reply stream's done event names another message",
     {ChatFault::DoneForAnotherId, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 0, false}},
    {"no-done",
     "the reply stream ends without its done event; the lookup finds the reply",
     {ChatFault::NoDoneEvent, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 0, false}},
    {"oversized-stream",
     "the reply stream runs past 128 KiB; the lookup finds the reply",
     {ChatFault::Oversized, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 0, false}},
    {"slow-head",
     "the chat answer's head comes after 5 s",
     {ChatFault::None, 0, milliseconds(5000), LookupBehaviour::Truthful, 0, 0, false}},
    {"server-error",
     "chat, lookup, history and uploads answer 500",
     {ChatFault::None, 0, milliseconds(0), LookupBehaviour::Truthful, 500, 0, false}},
    {"upload-flaky",
     "the first attempt of every upload answers 503",
     {ChatFault::None, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 503, false}},
    {"upload-missing",
     "the media endpoint answers 404",
     {ChatFault::None, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 404, false}},
    {"refresh-404",
     "every token refresh answers 404: the connection has ended",
     {ChatFault::None, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 0, true}},
    {"claim-malformed", "the last notice of every claim answer has a malformed receipt token",
     Scenario{.notice_fault = NoticeFault::MalformedLastClaim}},
    {"ack-fails", "every notice acknowledgement answers 500", Scenario{.notice_fault = NoticeFault::AckFails}},
    {"ack-refused", "every notice acknowledgement answers that nothing was acknowledged",
     Scenario{.notice_fault = NoticeFault::AckRefused}},
    {"oversized-activity", "recent work, inbox, notices and archiving answer past their size limits",
     Scenario{.oversized_activity = true}},
    {"update-newer", "the update endpoint offers the published release", {.update = UpdateOffer::Newer}},
    {"update-older", "the update endpoint offers a release older than the running one", {.update = UpdateOffer::Older}},
    {"update-unsigned", "the offered release has an empty signature", {.update = UpdateOffer::Unsigned}},
    {"update-other-key", "the offered package is signed with another key", {.update = UpdateOffer::OtherKey}},
    {"update-tampered", "the offered package changes after it was signed", {.update = UpdateOffer::TamperedPackage}},
    {"update-oversized", "the offered package streams on past 256 MiB", {.update = UpdateOffer::OversizedPackage}},
    {"update-slow", "the offered package arrives slowly, in small pieces", {.update = UpdateOffer::SlowDownload}},
    {"update-server-error", "the update endpoint answers 500", {.update = UpdateOffer::ServerError}},
    {"pairing-cut", "the pairing start, redeem and token refresh answers drop halfway through their body",
     Scenario{.pairing_fault = PairingFault::CutAnswer}},
    {"pairing-malformed", "the pairing start, redeem and token refresh answers are not whole JSON",
     Scenario{.pairing_fault = PairingFault::MalformedAnswer}},
    {"pairing-server-error", "the pairing start, redeem and token refresh answer 500",
     Scenario{.pairing_fault = PairingFault::ServerError}},
    {"pairing-refresh-refused", "every pairing token refresh answers 401",
     Scenario{.pairing_fault = PairingFault::RefreshRefused}},
    {"pairing-chat-comment", "the pairing chat answer opens with a comment line",
     Scenario{.pairing_chat_fault = PairingChatFault::CommentLine}},
    {"pairing-chat-no-blank", "the pairing chat answer's first line is \"data:\" without its blank",
     Scenario{.pairing_chat_fault = PairingChatFault::DataWithoutBlank}},
    {"pairing-chat-unknown-member", "a pairing chat event carries a key the events do not define",
     Scenario{.pairing_chat_fault = PairingChatFault::UnknownMember}},
    {"pairing-chat-error-event", "the pairing chat answer is the service's refusal (an error event)",
     Scenario{.pairing_chat_fault = PairingChatFault::ErrorEvent}},
    {"pairing-chat-done-other-id", "the pairing chat answer's done event names another message",
     Scenario{.pairing_chat_fault = PairingChatFault::DoneForAnotherId}},
    {"pairing-chat-non-utf8", "the pairing chat answer holds a byte that is not UTF-8",
     Scenario{.pairing_chat_fault = PairingChatFault::NonUtf8}},
    {"pairing-upload-missing", "the pairing media endpoint answers 404", Scenario{.pairing_upload_status = 404}},
    {"pairing-upload-unavailable", "the pairing media endpoint answers 503", Scenario{.pairing_upload_status = 503}},
    {"pairing-upload-unauthorized", "the pairing media endpoint answers 401", Scenario{.pairing_upload_status = 401}},
    {"drop-reused", "a request on a kept-alive connection is handled, then its connection closed without an answer",
     Scenario{.drop_on_reused_connection = true}},
}};

}  // namespace

// The array becomes a span without copying. It has static storage and its texts are literals, so
// the view and the names in it can be kept as long as the program runs.
std::span<const NamedScenario> named_scenarios() noexcept { return kScenarios; }

// Returns the settings by value, so a caller can alter its copy without touching the table.
// Nothing is thrown or allocated on the way, which is what lets it be noexcept.
std::optional<Scenario> scenario_named(std::string_view name) noexcept {
    // The first match wins, so a second row with the same name would be listed by named_scenarios
    // yet never be found here.
    for (const NamedScenario& named : kScenarios) {
        // The whole name must match, letter case included: "stream-cut" does not find
        // "stream-cut-lost", nor the other way round.
        if (named.name == name) return named.scenario;
    }
    // An unknown name stays distinct from "normal", which is found and gives a Scenario with each
    // member at its default.
    return std::nullopt;
}

}  // namespace tavra::simulator
