#pragma once

#include <string_view>

#include "commands/command_answer.hpp"
#include "core/json_arguments.hpp"

namespace tavra::commands {

// Arguments that cannot be taken into the command's types never reach the command's own steps: the
// caller is told so with the shell's wording, naming the command, the key and why.
[[nodiscard]] inline CommandAnswer invalid_arguments_answer(std::string_view command, std::string_view reason) {
    return failure_answer(core::invalid_arguments_text(command, reason));
}

}  // namespace tavra::commands
