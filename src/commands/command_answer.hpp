#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tavra::commands {

// What a page command gives back: a JSON value (compact text) on success, or one of the command's
// fixed Portuguese texts on failure.
struct CommandAnswer {
    enum class Kind : std::uint8_t { Value, Failure };
    Kind kind = Kind::Failure;
    std::string text;

    friend bool operator==(const CommandAnswer&, const CommandAnswer&) = default;
};

[[nodiscard]] inline CommandAnswer value_answer(std::string json) {
    return CommandAnswer{CommandAnswer::Kind::Value, std::move(json)};
}

[[nodiscard]] inline CommandAnswer failure_answer(std::string_view text) {
    return CommandAnswer{CommandAnswer::Kind::Failure, std::string(text)};
}

// The window labels the commands recognise.
inline constexpr std::string_view kMainWindow = "main";

}  // namespace tavra::commands
