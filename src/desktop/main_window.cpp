#include "desktop/main_window.hpp"

#include "app/window_definitions.hpp"

namespace tavra::desktop {
namespace {

// Each request is made whatever became of the one before: the shell itself leaves a focus request
// alone for a window that is hidden or minimised at that moment.
void bring_forward(const MainWindowHandle& window) {
    static_cast<void>(window.shell.request(window.label, shell::WindowRequest::Unminimize));
    static_cast<void>(window.shell.request(window.label, shell::WindowRequest::Show));
    static_cast<void>(window.shell.request(window.label, shell::WindowRequest::Focus));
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
        static_cast<void>(shell.request(window->label, shell::WindowRequest::Hide));
    }
}

void toggle_main_window(shell::WindowShell& shell) {
    const auto window = main_window(shell);
    if (!window) return;
    const auto visible = shell.is_visible(window->label);
    if (visible && *visible) {
        static_cast<void>(shell.request(window->label, shell::WindowRequest::Hide));
    } else {
        bring_forward(*window);
    }
}

}  // namespace tavra::desktop
