#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavra::app {

// One of the window shell's own operations, as a page names it: module and operation name.
struct ShellOperation {
    std::string_view module;
    std::string_view name;
    auto operator<=>(const ShellOperation&) const = default;
};

// A capability grants its window's pages a list of shell operations.
struct CapabilityDefinition {
    std::string_view identifier;
    std::string_view window_label;
    std::span<const std::span<const ShellOperation>> operation_groups;
};

// The capabilities the application defines; the configuration enables them by identifier.
[[nodiscard]] std::span<const CapabilityDefinition> capability_definitions() noexcept;

// One entry of the resolved table: the operation and the labels (exact patterns) of the windows
// whose pages may call it, from the application's own pages only.
struct CommandGrant {
    ShellOperation operation;
    std::vector<std::string> windows;
    bool operator==(const CommandGrant&) const = default;
};

// Entries ordered by operation, one per operation.
struct GrantTable {
    std::vector<CommandGrant> entries;
    bool operator==(const GrantTable&) const = default;
};

// Merges the enabled capabilities, in the order given, into one table. Throws std::invalid_argument
// for an identifier that names no capability or a window label that is not a valid exact pattern.
[[nodiscard]] GrantTable resolve_command_grants(std::span<const CapabilityDefinition> definitions,
                                                std::span<const std::string> enabled);

enum class PageOrigin : std::uint8_t {
    Application,  // a page the shell serves from the embedded assets
    Remote,       // anything else
};

enum class GrantDecision : std::uint8_t {
    Allowed,
    UnknownOperation,  // in no entry: refused for every window
    WindowNotGranted,  // the calling window's label matches none of the entry's patterns
    RemotePage,        // no remote page is granted anything
};

[[nodiscard]] GrantDecision check_shell_operation(const GrantTable& table, ShellOperation operation,
                                                  std::string_view window_label, PageOrigin origin) noexcept;

}  // namespace tavra::app
