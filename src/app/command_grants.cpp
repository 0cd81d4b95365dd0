/*
 * Decides which window may call which shell operation. Static capability definitions tie a window
 * label to groups of operations, and resolve_command_grants flattens the enabled ones into a table
 * with one entry per operation, listing the windows that hold it. check_shell_operation then
 * answers each call from that table by binary search. The entries must therefore stay sorted by
 * operation, and both functions must search with the same ordering.
 */
#include "app/command_grants.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace tavra::app {
namespace {

// Granted to both windows.
constexpr ShellOperation kBothWindows[] = {
    // application information (8)
    {"app", "bundle_type"},
    {"app", "identifier"},
    {"app", "name"},
    {"app", "version"},
    {"app", "shell_version"},
    {"app", "supports_multiple_windows"},
    {"app", "register_listener"},
    {"app", "remove_listener"},
    // events (4)
    {"event", "emit"},
    {"event", "emit_to"},
    {"event", "listen"},
    {"event", "unlisten"},
    // images (5)
    {"image", "from_bytes"},
    {"image", "from_path"},
    {"image", "from_rgba"},
    {"image", "rgba"},
    {"image", "size"},
    // menus (22)
    {"menu", "new"},
    {"menu", "create_default"},
    {"menu", "append"},
    {"menu", "prepend"},
    {"menu", "insert"},
    {"menu", "remove"},
    {"menu", "remove_at"},
    {"menu", "get"},
    {"menu", "items"},
    {"menu", "popup"},
    {"menu", "text"},
    {"menu", "set_text"},
    {"menu", "is_enabled"},
    {"menu", "set_enabled"},
    {"menu", "is_checked"},
    {"menu", "set_checked"},
    {"menu", "set_accelerator"},
    {"menu", "set_icon"},
    {"menu", "set_as_app_menu"},
    {"menu", "set_as_window_menu"},
    {"menu", "set_as_help_menu_for_macos"},
    {"menu", "set_as_window_list_menu_for_macos"},
    // paths (8)
    {"path", "basename"},
    {"path", "dirname"},
    {"path", "extname"},
    {"path", "is_absolute"},
    {"path", "join"},
    {"path", "normalize"},
    {"path", "resolve"},
    {"path", "resolve_directory"},
    // resources (1)
    {"resources", "release"},
    // tray (12)
    {"tray", "new"},
    {"tray", "get_by_id"},
    {"tray", "remove_by_id"},
    {"tray", "set_icon"},
    {"tray", "set_icon_with_template_flag"},
    {"tray", "set_template_flag"},
    {"tray", "set_menu"},
    {"tray", "set_menu_on_left_click"},
    {"tray", "set_temp_dir"},
    {"tray", "set_title"},
    {"tray", "set_tooltip"},
    {"tray", "set_visible"},
    // web views (4)
    {"webview", "list"},
    {"webview", "position"},
    {"webview", "size"},
    {"webview", "toggle_devtools"},
    // windows (29)
    {"window", "title"},
    {"window", "theme"},
    {"window", "scale_factor"},
    {"window", "inner_position"},
    {"window", "outer_position"},
    {"window", "inner_size"},
    {"window", "outer_size"},
    {"window", "cursor_position"},
    {"window", "current_monitor"},
    {"window", "primary_monitor"},
    {"window", "available_monitors"},
    {"window", "monitor_from_point"},
    {"window", "list"},
    {"window", "activity_name"},
    {"window", "scene_identifier"},
    {"window", "is_always_on_top"},
    {"window", "is_closable"},
    {"window", "is_decorated"},
    {"window", "is_enabled"},
    {"window", "is_focused"},
    {"window", "is_fullscreen"},
    {"window", "is_maximizable"},
    {"window", "is_maximized"},
    {"window", "is_minimizable"},
    {"window", "is_minimized"},
    {"window", "is_resizable"},
    {"window", "is_visible"},
    {"window", "toggle_maximize"},
    {"window", "start_dragging"},
};

// Granted to the main window only.
constexpr ShellOperation kMainWindowOnly[] = {
    // notifications (17)
    {"notification", "show"},
    {"notification", "notify"},
    {"notification", "batch"},
    {"notification", "cancel"},
    {"notification", "get_pending"},
    {"notification", "get_active"},
    {"notification", "remove_active"},
    {"notification", "check_permissions"},
    {"notification", "is_permission_granted"},
    {"notification", "permission_state"},
    {"notification", "request_permission"},
    {"notification", "create_channel"},
    {"notification", "delete_channel"},
    {"notification", "list_channels"},
    {"notification", "register_action_types"},
    {"notification", "register_listener"},
    {"notification", "remove_listener"},
    // process (2)
    {"process", "exit"},
    {"process", "restart"},
    // updater (4)
    {"updater", "check"},
    {"updater", "download"},
    {"updater", "install"},
    {"updater", "download_and_install"},
    // windows (1)
    {"window", "hide"},
};

// These arrays hold views of the operation lists above, not copies. All of them have static
// storage, so the spans stay valid for the whole run.
constexpr std::array<std::span<const ShellOperation>, 2> kDefaultGroups = {std::span(kBothWindows),
                                                                           std::span(kMainWindowOnly)};
constexpr std::array<std::span<const ShellOperation>, 1> kAvatarGroups = {std::span(kBothWindows)};

// An operation added to kBothWindows reaches both windows, since both capabilities include that
// group; one added to kMainWindowOnly reaches "main" alone. The identifiers are what the
// configuration's capabilities list has to name.
constexpr CapabilityDefinition kCapabilities[] = {
    {"default", "main", kDefaultGroups},
    {"avatar", "avatar", kAvatarGroups},
};

// Window labels: letters, digits, "-", "/", ":" and "_"; patterns here are exact, never wildcards.
bool is_exact_label_pattern(std::string_view label) noexcept {
    // std::all_of is true for an empty range, so the empty label needs its own test. A label such
    // as "main-*" fails on the asterisk.
    return !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

}  // namespace

// The span refers to a static array, so callers may keep it.
std::span<const CapabilityDefinition> capability_definitions() noexcept { return kCapabilities; }

// Table order depends only on the operations, while the labels within an entry follow the order of
// the enabled list. With "default" then "avatar" enabled, {"app", "name"} is first inserted with
// "main" and later gains "avatar", whereas {"process", "exit"} keeps "main" alone. An empty list
// gives an empty table, which grants nothing.
GrantTable resolve_command_grants(std::span<const CapabilityDefinition> definitions,
                                  std::span<const std::string> enabled) {
    GrantTable table;
    for (const auto& identifier : enabled) {
        const auto capability = std::find_if(definitions.begin(), definitions.end(),
                                             [&](const CapabilityDefinition& c) { return c.identifier == identifier; });
        // An unknown name stops the build instead of being skipped, so a misspelt capability can't
        // silently leave a window without its grants.
        if (capability == definitions.end()) {
            throw std::invalid_argument("unknown capability " + identifier);
        }
        // Checked before any of this capability's operations are added. Labels are later compared
        // by plain equality, so a wildcard would never match a window.
        if (!is_exact_label_pattern(capability->window_label)) {
            throw std::invalid_argument("bad window pattern in capability " + identifier);
        }
        for (const auto group : capability->operation_groups) {
            for (const auto& operation : group) {
                // lower_bound finds the first entry not less than the operation, which is either
                // the existing entry or the place where a new one keeps the table sorted.
                auto entry =
                    std::lower_bound(table.entries.begin(), table.entries.end(), operation,
                                     [](const CommandGrant& g, const ShellOperation& o) { return g.operation < o; });
                if (entry == table.entries.end() || entry->operation != operation) {
                    // The insertion may move the vector's storage, so entry has to take the
                    // returned iterator before it is used again.
                    entry = table.entries.insert(entry, CommandGrant{operation, {}});
                }
                const std::string label(capability->window_label);
                // Keeps each label once per entry, so a capability listed twice, or an operation
                // present in two of its groups, changes nothing.
                if (std::find(entry->windows.begin(), entry->windows.end(), label) == entry->windows.end()) {
                    entry->windows.push_back(label);
                }
            }
        }
    }
    return table;
}

// The tests run in a fixed order and the first failure decides the answer. {"process", "exit"}
// from "avatar" gives WindowNotGranted whatever the origin, {"window", "hide"} from "main" on a
// page of another origin gives RemotePage, and an operation in no enabled capability gives
// UnknownOperation.
GrantDecision check_shell_operation(const GrantTable& table, ShellOperation operation, std::string_view window_label,
                                    PageOrigin origin) noexcept {
    const auto entry = std::lower_bound(table.entries.begin(), table.entries.end(), operation,
                                        [](const CommandGrant& g, const ShellOperation& o) { return g.operation < o; });
    // lower_bound also returns a position for an absent operation, namely the next larger entry or
    // the end, so equality must be checked before the entry is used.
    if (entry == table.entries.end() || entry->operation != operation) {
        return GrantDecision::UnknownOperation;
    }
    if (std::find(entry->windows.begin(), entry->windows.end(), window_label) == entry->windows.end()) {
        return GrantDecision::WindowNotGranted;
    }
    // Even a granted window is refused unless its page has the Application origin.
    return origin == PageOrigin::Application ? GrantDecision::Allowed : GrantDecision::RemotePage;
}

}  // namespace tavra::app
