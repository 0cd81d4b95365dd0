#include "shell/automation.hpp"

#include <algorithm>

namespace tavra::shell {

bool started_for_automation(std::span<const char* const> arguments, const char* inspector_server) noexcept {
    if (!inspector_server || *inspector_server == '\0') return false;
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const char* argument) { return argument && argument == kAutomationArgument; });
}

}  // namespace tavra::shell
