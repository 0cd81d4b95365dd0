#include "desktop/main_window.hpp"

#include "app/window_definitions.hpp"

namespace tavra::desktop {
namespace {

// Each request is made whatever became of the one before: the shell itself leaves a focus request
// alone for a window that is hidden or minimised at that moment.
void bring_forward(const MainWindowHandle& window) {
    static_cast<void>(window.shell.request(window.label, shell::WindowRequest::unminimize));
    static_cast<void>(window.shell.request(window.label, shell::WindowRequest::show));
    static_cast<void>(window.shell.request(window.label, shell::WindowRequest::focus));
}

}  // namespace

std::optional<MainWindowHandle> main_window(shell::WindowShell& shell) {
    if (!shell.has_window(app::kMainWindowLabel)) return std::nullopt;
    return MainWindowHandle{shell, app::kMainWindowLabel};
}

void show_main_window(shell::WindowShell& shell) {
    if (const auto window = main_window(shell)) bring_forward(*window);
}

void hide_main_window(shell::WindowShell& shell) {
    if (const auto window = main_window(shell)) {
        static_cast<void>(shell.request(window->label, shell::WindowRequest::hide));
    }
}

void toggle_main_window(shell::WindowShell& shell) {
    const auto window = main_window(shell);
    if (!window) return;
    const auto visible = shell.is_visible(window->label);
    if (visible && *visible) {
        static_cast<void>(shell.request(window->label, shell::WindowRequest::hide));
    } else {
        bring_forward(*window);
    }
}

}  // namespace tavra::desktop
