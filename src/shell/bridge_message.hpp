#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/json_arguments.hpp"
#include "core/result.hpp"
#include "shell/page_call.hpp"

namespace tavra::shell {

// One request a page sends through its transport, as the bridge script writes it:
//   {"kind":"command","name":"<command>","args":{...}}
//   {"kind":"shell","module":"<module>","operation":"<operation>","args":{...}}
enum class BridgeRequestKind : std::uint8_t { Command, Shell };

struct BridgeRequest {
    BridgeRequestKind kind = BridgeRequestKind::Command;
    std::string name;          // the command, or the shell operation
    std::string module;        // shell operations only
    core::JsonArguments args;  // the arguments object, read with the request and not read again
};

enum class BridgeMessageError : std::uint8_t {
    NotJson,
    NotAnObject,
    UnknownKey,
    RepeatedKey,
    MissingKey,
    WrongKind,  // a key whose value has the wrong JSON type, or an unknown request kind
};

// Strict: exactly the keys of the request's kind, each once; args must be an object. The message is
// read in place (see JsonDocument): it must stay valid while `owner` lives, and is the request's alone.
[[nodiscard]] Result<BridgeRequest, BridgeMessageError> read_bridge_request(std::span<char> message,
                                                                            std::shared_ptr<const void> owner);
[[nodiscard]] Result<BridgeRequest, BridgeMessageError> read_bridge_request(std::string message);

// {"ok":<value>} or {"error":"<text>"}: what the transport's promise resolves with.
[[nodiscard]] std::string write_bridge_answer(const PageAnswer& answer);

// What the shell hands the page's receiver: {"callback":<id>,"payload":<value>}.
[[nodiscard]] std::string write_callback_message(std::uint64_t callback, std::string_view payload_json);

// The payload an event subscription's callback receives: {"event":"<name>","id":<id>,"payload":<value>}.
[[nodiscard]] std::string write_event_payload(std::string_view event, std::uint64_t subscription,
                                              std::string_view payload_json);

}  // namespace tavra::shell
