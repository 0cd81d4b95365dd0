/*
 * Ties the global shortcut to the main window: registration hands the service a handler that
 * toggles the window on a press, and a refused registration becomes one error line while start-up
 * carries on.
 */
#include "desktop/global_shortcut_binding.hpp"

#include "desktop/main_window.hpp"
#include "shell/shell_error_texts.hpp"

namespace tavra::desktop {

// One use of the shortcut can report both a press and a release; acting on both would toggle twice
// and leave the window as it was.
void handle_global_shortcut(shell::WindowShell& shell, shell::ShortcutState state) {
    if (state == shell::ShortcutState::Pressed) toggle_main_window(shell);
}

std::string shortcut_failure_line(std::string_view accelerator, std::string_view error_text) {
    std::string line = "Vorn iniciou sem o atalho global (";
    line += accelerator;
    line += "): ";
    line += error_text;
    return line;
}

void register_main_window_shortcut(shell::WindowShell& shell, shell::GlobalShortcutService& shortcuts,
                                   const std::function<void(std::string_view)>& write_error_line) {
    // The handler holds `shell` by reference, so the shell must outlive the registration.
    const auto registered = shortcuts.register_shortcut(
        kMainWindowShortcut, [&shell](shell::ShortcutState state) { handle_global_shortcut(shell, state); });
    if (!registered.ok()) {
        write_error_line(shortcut_failure_line(kMainWindowShortcut, shell::shortcut_error_text(registered.error())));
    }
}

}  // namespace tavra::desktop
