#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "shell/window_shell.hpp"

namespace tavra::shell {

// A window shell for tests: windows are records, every call is logged in order, and any operation
// can be made to fail. Single-threaded: every thread counts as the event loop's.
class RecordingWindowShell final : public WindowShell {
public:
    enum class Operation : std::uint8_t {
        BuildWindow,
        PrimaryMonitor,
        OuterSize,
        SetPosition,
        Unminimize,
        Show,
        Hide,
        Focus,
        IsVisible,
        WaitUntilActive,
        EmitTo,
    };

    struct Window {
        bool visible = false;
        bool minimized = false;
        bool focused = false;
        std::optional<PhysicalPosition> position;
        PhysicalSize outer_size;
    };

    std::vector<app::WindowDefinition> definitions;
    std::optional<app::RgbaImage> icon;
    std::map<std::string, Window, std::less<>> windows;
    // Nothing inside: the display names no primary monitor.
    std::optional<Monitor> monitor = Monitor{WorkArea{0, 0, 1920, 1040}, 1.0};
    std::set<Operation> failing;
    TrayService* tray_service = nullptr;
    GlobalShortcutService* shortcut_service = nullptr;
    DeepLinkService* deep_link_service = nullptr;

    // "show main", "set_position avatar 1806,914", "build_window avatar", "exit 0", ...
    std::vector<std::string> calls;
    std::vector<std::tuple<std::string, std::string, std::string>> emitted;  // label, event, payload

    // A window as the shell builds it from a definition: hidden, its inner size times the scale.
    void add_window(const app::WindowDefinition& definition);

    bool has_window(std::string_view label) override;
    Result<void, ShellError> request(std::string_view label, WindowRequest request) override;
    Result<bool, ShellError> is_visible(std::string_view label) override;
    // The window's focus as the requests left it.
    Result<bool, ShellError> wait_until_active(std::string_view label) override;
    Result<void, ShellError> emit_to(std::string_view label, std::string_view event, std::string payload_json) override;
    Result<void, ShellError> request_exit(std::int32_t code) override;
    Result<void, ShellError> build_window(const app::WindowDefinition& definition) override;
    Result<std::optional<Monitor>, ShellError> primary_monitor() override;
    Result<PhysicalSize, ShellError> outer_size(std::string_view label) override;
    Result<void, ShellError> set_position(std::string_view label, PhysicalPosition position) override;
    std::span<const app::WindowDefinition> window_definitions() override { return definitions; }
    const std::optional<app::RgbaImage>& default_window_icon() override { return icon; }
    TrayService* tray() override { return tray_service; }
    GlobalShortcutService* global_shortcut() override { return shortcut_service; }
    DeepLinkService* deep_link() override { return deep_link_service; }

private:
    [[nodiscard]] bool fails(Operation operation) const { return failing.contains(operation); }
    void log(std::string_view call, std::string_view label, std::string_view detail = {});
};

}  // namespace tavra::shell
