#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/global_shortcut.hpp"
#include "shell/window_shell.hpp"

namespace tavra::desktop {

inline constexpr std::string_view kMainWindowShortcut = "CommandOrControl+Alt+Shift+Space";

// A press toggles the main window; a release does nothing.
void handle_global_shortcut(shell::WindowShell& shell, shell::ShortcutState state);

// "Vorn iniciou sem o atalho global (<accelerator>): <error>"
[[nodiscard]] std::string shortcut_failure_line(std::string_view accelerator, std::string_view error_text);

// Setup's last step. A failure is written as one line through `write_error_line` and start-up goes
// on: the program is still reached through its tray icon.
void register_main_window_shortcut(shell::WindowShell& shell, shell::GlobalShortcutService& shortcuts,
                                   const std::function<void(std::string_view)>& write_error_line);

}  // namespace tavra::desktop
