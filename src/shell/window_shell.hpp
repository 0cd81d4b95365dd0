#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/window_definitions.hpp"
#include "app/window_icon.hpp"
#include "core/result.hpp"

namespace tavra::shell {

// Sent to a window's page, with true or false, when other windows come to cover the window whole
// or no longer do; a page that no one can see has no need to move.
inline constexpr std::string_view kWindowCoveredEvent = "vorn-window-covered";

class TrayService;
class GlobalShortcutService;
class DeepLinkService;

// Physical pixels throughout: what the screen counts, after the monitor's scale factor.
struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

// The part of a monitor that panels and docks leave free.
struct WorkArea {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const WorkArea&) const = default;
};

struct Monitor {
    WorkArea work_area;
    double scale_factor = 1.0;
    bool operator==(const Monitor&) const = default;
};

enum class WindowRequest : std::uint8_t {
    Unminimize,  // restores the window only if it is minimised at that moment
    Show,
    Hide,
    Focus,  // only a shown, not minimised window that is not already in front is raised and focused
};

enum class ShellError : std::uint8_t {
    EventLoopGone,  // the event loop takes no more requests
    NoSuchWindow,
    WindowExists,    // a window with that label is already built
    WindowNotBuilt,  // the toolkit did not create the window or its web view
    MonitorQueryFailed,
    NotOnEventLoop,  // an operation that only the event loop's thread may make
    RequestDropped,  // the event loop dropped a query unanswered
    ServiceMissing,  // the service was never registered
};

// The running application as every hook, handler and task reaches it. Window requests and queries
// may be made on any thread: on the event loop's thread they are carried out at once, from any
// other they are posted to the event loop and carried out in the order posted; only a query made
// from another thread waits for the answer. Setup operations run on the event loop's thread only.
class WindowShell {
public:
    WindowShell() = default;
    WindowShell(const WindowShell&) = delete;
    WindowShell& operator=(const WindowShell&) = delete;
    virtual ~WindowShell() = default;

    // --- any thread ---
    // Whether a window with exactly this label exists (byte for byte, case-sensitive).
    [[nodiscard]] virtual bool has_window(std::string_view label) = 0;
    // Succeeds when the request was carried out (on the event loop) or posted (elsewhere).
    [[nodiscard]] virtual Result<void, ShellError> request(std::string_view label, WindowRequest request) = 0;
    // Shown means not hidden: a minimised or covered window counts as shown.
    [[nodiscard]] virtual Result<bool, ShellError> is_visible(std::string_view label) = 0;
    // What the focus requests made before came to: waits until the window manager has made the
    // window the active one, or has let a short grace go by without doing so (it may refuse, and a
    // hidden window is not waited for). True when it is active. On the event loop's thread nothing
    // can change while it asks: it answers at once. Fails as the visibility query does.
    [[nodiscard]] virtual Result<bool, ShellError> wait_until_active(std::string_view label) = 0;
    // Delivers `payload_json` (one JSON value) to every subscription to `event` in that window's page.
    [[nodiscard]] virtual Result<void, ShellError> emit_to(std::string_view label, std::string_view event,
                                                           std::string payload_json) = 0;
    // Asks the event loop to end the application with `code`; the run-event hook sees the request.
    [[nodiscard]] virtual Result<void, ShellError> request_exit(std::int32_t code) = 0;

    // --- event loop's thread only ---
    // Builds the window and its web view, hidden, loading the definition's page.
    [[nodiscard]] virtual Result<void, ShellError> build_window(const app::WindowDefinition& definition) = 0;
    // Nothing inside the result when the display names no primary monitor.
    [[nodiscard]] virtual Result<std::optional<Monitor>, ShellError> primary_monitor() = 0;
    // The whole window, frame included.
    [[nodiscard]] virtual Result<PhysicalSize, ShellError> outer_size(std::string_view label) = 0;
    // Places the window's outer top-left corner.
    [[nodiscard]] virtual Result<void, ShellError> set_position(std::string_view label, PhysicalPosition position) = 0;

    // The application configuration's window definitions, in configuration order, and the
    // application's default window icon. Fixed for the life of the application.
    [[nodiscard]] virtual std::span<const app::WindowDefinition> window_definitions() = 0;
    [[nodiscard]] virtual const std::optional<app::RgbaImage>& default_window_icon() = 0;

    // The registered services; nullptr when the service was never registered.
    [[nodiscard]] virtual TrayService* tray() = 0;
    [[nodiscard]] virtual GlobalShortcutService* global_shortcut() = 0;
    [[nodiscard]] virtual DeepLinkService* deep_link() = 0;
};

// --- events the shell hands to the application's hooks ---

enum class WindowEventKind : std::uint8_t {
    CloseRequested,
    Destroyed,
};

// Lent to the window-event hook for the length of the call; a refusal counts only when given before
// the hook returns.
struct WindowEvent {
    std::string_view label;
    WindowEventKind kind = WindowEventKind::CloseRequested;
    bool close_refused = false;

    void refuse_close() noexcept { close_refused = true; }
};

enum class RunEventKind : std::uint8_t {
    Ready,          // the event loop runs; setup has finished
    ExitRequested,  // with a code when asked for one; without one when the last window went
    Exit,           // the event loop has stopped
};

struct RunEvent {
    RunEventKind kind = RunEventKind::Ready;
    std::optional<std::int32_t> exit_code;
    bool exit_refused = false;

    void refuse_exit() noexcept { exit_refused = true; }
};

}  // namespace tavra::shell
