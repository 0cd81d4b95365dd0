#pragma once

#include <string>
#include <string_view>

#include "commands/command_answer.hpp"

namespace tavra::commands {

// Arguments that cannot be read into the command's types never reach the command's own steps: the
// caller is told so with the shell's wording, naming the command.
inline constexpr std::string_view kInvalidArgumentsPrefix = "argumentos inválidos para ";

[[nodiscard]] inline CommandAnswer invalid_arguments_answer(std::string_view command) {
    std::string text(kInvalidArgumentsPrefix);
    text.append(command);
    return failure_answer(text);
}

}  // namespace tavra::commands
