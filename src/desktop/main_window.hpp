#pragma once

#include <optional>
#include <string_view>

#include "shell/window_shell.hpp"

namespace tavra::desktop {

// The window labelled `main`, which holds the main page.
struct MainWindowHandle {
    shell::WindowShell& shell;
    std::string_view label;
};

// Each call looks the window up anew; no state is kept. All four may be called on any thread, do
// nothing when there is no main window, and ignore every failed request.
[[nodiscard]] std::optional<MainWindowHandle> main_window(shell::WindowShell& shell);
// Un-minimises, shows and focuses it.
void show_main_window(shell::WindowShell& shell);
void hide_main_window(shell::WindowShell& shell);
// Hides it when shown (a minimised or covered window counts as shown), else shows it as above; a
// failed visibility query counts as not shown.
void toggle_main_window(shell::WindowShell& shell);

}  // namespace tavra::desktop
