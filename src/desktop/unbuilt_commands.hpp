#pragma once

// The conversation commands of the device pairing connection and its unified history, which this
// program does not carry yet. Each still takes its arguments and checks the calling window as it
// will, then answers its own failure text: the page shows what it would show when the service cannot
// be reached, and nothing is sent.

#include <optional>
#include <string_view>

#include "commands/command_answer.hpp"
#include "core/json_arguments.hpp"
#include "desktop/command_table.hpp"

namespace tavra::desktop {

// Nothing for a command that has its own code.
[[nodiscard]] std::optional<commands::CommandAnswer> answer_unbuilt_command(CommandId id,
                                                                            std::string_view window_label,
                                                                            const core::JsonArguments& arguments);

}  // namespace tavra::desktop
