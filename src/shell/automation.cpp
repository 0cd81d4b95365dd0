/*
 * Lets the web inspector's server variable stay in the environment only when the process was
 * started with the automation argument and the variable names a loopback address with a valid
 * port; otherwise the variable is removed.
 */
#include "shell/automation.hpp"

#include <stdlib.h>

#include <algorithm>

namespace tavra::shell {
namespace {

bool is_port(std::string_view text) noexcept {
    // Five digits at most keep the value under 100000, so it cannot overflow before the range
    // check; "0" and "080" are refused.
    if (text.empty() || text.size() > 5 || text.front() == '0') return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535;
}

bool is_loopback_address(std::string_view address) noexcept {
    // Each host ends with its colon, so a longer name such as "localhost.example:80" does not
    // match.
    for (std::string_view host : {"127.0.0.1:", "[::1]:", "localhost:"}) {
        if (address.starts_with(host)) return is_port(address.substr(host.size()));
    }
    return false;
}

}  // namespace

bool started_for_automation(std::span<const char* const> arguments, const char* inspector_server) noexcept {
    if (!inspector_server || !is_loopback_address(inspector_server)) return false;
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const char* argument) { return argument && argument == kAutomationArgument; });
}

bool confine_inspector_to_automation(std::span<const char* const> arguments) noexcept {
    // The decision must be made first, because it reads the variable that may be unset below.
    const bool automation = started_for_automation(arguments, getenv(kInspectorServerVariable));
    unsetenv(kInspectorHttpServerVariable);
    if (!automation) unsetenv(kInspectorServerVariable);
    return automation;
}

}  // namespace tavra::shell
