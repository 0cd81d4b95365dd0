#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavra::shell {

enum class ShortcutState : std::uint8_t { Pressed, Released };

enum class ShortcutError : std::uint8_t {
    UnreadableAccelerator,  // the text names no key combination this service knows
    UnknownKey,             // the key has no place on this keyboard
    AlreadyTaken,           // another program, or an earlier registration, holds the combination
    NoDisplay,
};

// System-wide key combinations: they reach the program whichever program has the keyboard focus.
// Registration and the handler calls happen on the event loop's thread; the handler is called once
// when the combination goes down (holding it gives no further presses) and once when its key is let
// go, and must not call back into the service.
class GlobalShortcutService {
public:
    GlobalShortcutService() = default;
    GlobalShortcutService(const GlobalShortcutService&) = delete;
    GlobalShortcutService& operator=(const GlobalShortcutService&) = delete;
    virtual ~GlobalShortcutService() = default;

    [[nodiscard]] virtual Result<void, ShortcutError> register_shortcut(std::string_view accelerator,
                                                                        std::function<void(ShortcutState)> handler) = 0;
};

// Over X11 passive key grabs on the root window. Needs GDK opened on an X11 display.
[[nodiscard]] std::unique_ptr<GlobalShortcutService> make_x11_global_shortcut_service();

}  // namespace tavra::shell
