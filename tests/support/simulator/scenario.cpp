#include "support/simulator/scenario.hpp"

#include <array>

namespace tavra::simulator {

namespace {

using std::chrono::milliseconds;

const std::array<NamedScenario, 16> kScenarios{{
    {"normal", "every endpoint answers as the service does", {}},
    {"stream-cut", "the reply stream drops after 80 bytes; the completion lookup finds the reply",
     {ChatFault::CutAfterBytes, 80, milliseconds(0), LookupBehaviour::Truthful, 0, 0, false}},
    {"stream-cut-lost", "the reply stream drops after 80 bytes; the lookup answers pending for ever",
     {ChatFault::CutAfterBytes, 80, milliseconds(0), LookupBehaviour::AlwaysPending, 0, 0, false}},
    {"error-event", "the reply stream ends in an error event",
     {ChatFault::ErrorEvent, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 0, false}},
    {"done-other-id", "the reply stream's done event names another message",
     {ChatFault::DoneForAnotherId, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 0, false}},
    {"no-done", "the reply stream ends without its done event; the lookup finds the reply",
     {ChatFault::NoDoneEvent, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 0, false}},
    {"oversized-stream", "the reply stream runs past 128 KiB; the lookup finds the reply",
     {ChatFault::Oversized, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 0, false}},
    {"slow-head", "the chat answer's head comes after 5 s",
     {ChatFault::None, 0, milliseconds(5000), LookupBehaviour::Truthful, 0, 0, false}},
    {"server-error", "chat, lookup, history and uploads answer 500",
     {ChatFault::None, 0, milliseconds(0), LookupBehaviour::Truthful, 500, 0, false}},
    {"upload-flaky", "the first attempt of every upload answers 503",
     {ChatFault::None, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 503, false}},
    {"upload-missing", "the media endpoint answers 404",
     {ChatFault::None, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 404, false}},
    {"refresh-404", "every token refresh answers 404: the connection has ended",
     {ChatFault::None, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 0, true}},
    {"pairing-cut", "the pairing start, redeem and token refresh answers drop halfway through their body",
     {ChatFault::None, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 0, false, PairingFault::CutAnswer}},
    {"pairing-malformed", "the pairing start, redeem and token refresh answers are not whole JSON",
     {ChatFault::None, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 0, false, PairingFault::MalformedAnswer}},
    {"pairing-server-error", "the pairing start, redeem and token refresh answer 500",
     {ChatFault::None, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 0, false, PairingFault::ServerError}},
    {"pairing-refresh-refused", "every pairing token refresh answers 401",
     {ChatFault::None, 0, milliseconds(0), LookupBehaviour::Truthful, 0, 0, false, PairingFault::RefreshRefused}},
}};

}  // namespace

std::span<const NamedScenario> named_scenarios() noexcept { return kScenarios; }

std::optional<Scenario> scenario_named(std::string_view name) noexcept {
    for (const NamedScenario& named : kScenarios) {
        if (named.name == name) return named.scenario;
    }
    return std::nullopt;
}

}  // namespace tavra::simulator
