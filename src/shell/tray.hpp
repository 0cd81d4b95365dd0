#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window_icon.hpp"
#include "core/result.hpp"

namespace tavra::shell {

// One entry of a tray menu: an item with its identifier, or a separator line.
struct TrayMenuEntry {
    std::string identifier;  // empty for a separator
    std::string text;
    bool enabled = true;
    bool separator = false;
    bool operator==(const TrayMenuEntry&) const = default;
};

enum class TrayMouseButton : std::uint8_t { Left, Right, Middle };

enum class TrayIconEventKind : std::uint8_t { Click, DoubleClick, PointerEntered, PointerMoved, PointerLeft };

struct TrayIconEvent {
    TrayIconEventKind kind = TrayIconEventKind::Click;
    std::optional<TrayMouseButton> button;  // for a click and a double click
    bool operator==(const TrayIconEvent&) const = default;
};

struct TrayIconSettings {
    std::string identifier;
    std::string tooltip;
    app::RgbaImage image;
    bool menu_on_left_click = true;  // else a left click reaches `on_icon_event`
    // Both called on the event loop's thread: the identifier of each chosen item (never a disabled
    // one), and each mouse event on the icon that the notification area reports.
    std::function<void(std::string_view)> on_menu_item;
    std::function<void(const TrayIconEvent&)> on_icon_event;
};

enum class TrayError : std::uint8_t {
    MenuNotBuilt,
    IconNotBuilt,
    NoMenu,  // the icon was asked for before its menu
};

// The notification-area icon and its menu. The icon stays, with its menu and handlers, until the
// process ends. Event loop's thread only.
class TrayService {
public:
    TrayService() = default;
    TrayService(const TrayService&) = delete;
    TrayService& operator=(const TrayService&) = delete;
    virtual ~TrayService() = default;

    // Builds the menu the next icon carries, entries in display order.
    [[nodiscard]] virtual Result<void, TrayError> build_menu(const std::vector<TrayMenuEntry>& entries) = 0;
    // Builds and shows the icon with the menu built last.
    [[nodiscard]] virtual Result<void, TrayError> build_icon(TrayIconSettings settings) = 0;
    // Whether a notification area has taken the icon; without one the icon shows nowhere.
    [[nodiscard]] virtual bool accepted_by_watcher() const = 0;
};

// A StatusNotifierItem on the session bus with its menu exported over dbusmenu, registered with the
// StatusNotifierWatcher whenever one runs: asked again until the watcher takes it, whenever the
// watcher's name gets a new owner and whenever a notification area registers with the watcher.
// Without a session bus or a watcher no icon shows and the program runs on. Needs no toolkit.
[[nodiscard]] std::unique_ptr<TrayService> make_status_notifier_tray_service();

}  // namespace tavra::shell
