#pragma once

#include <optional>
#include <string>

#include "shell/global_shortcut.hpp"

namespace tavra::shell {

// A global shortcut service for tests: keeps the one registration and fails on request.
class RecordingGlobalShortcut final : public GlobalShortcutService {
public:
    std::optional<ShortcutError> failure;
    std::optional<std::string> accelerator;
    std::function<void(ShortcutState)> handler;  // a test presses the combination by calling it

    Result<void, ShortcutError> register_shortcut(std::string_view text,
                                                  std::function<void(ShortcutState)> on_change) override {
        if (failure) return *failure;
        accelerator = std::string(text);
        handler = std::move(on_change);
        return {};
    }
};

}  // namespace tavra::shell
