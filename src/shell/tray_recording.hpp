#pragma once

#include <optional>
#include <vector>

#include "shell/tray.hpp"

namespace tavra::shell {

// A tray for tests: keeps what it was given and fails on request.
class RecordingTray final : public TrayService {
public:
    std::optional<TrayError> menu_failure;
    std::optional<TrayError> icon_failure;
    std::optional<std::vector<TrayMenuEntry>> menu;
    std::optional<TrayIconSettings> icon;  // with its handlers, which a test may call
    bool accepted = true;                  // what `accepted_by_watcher` answers

    Result<void, TrayError> build_menu(const std::vector<TrayMenuEntry>& entries) override {
        if (menu_failure) return *menu_failure;
        menu = entries;
        return {};
    }

    Result<void, TrayError> build_icon(TrayIconSettings settings) override {
        if (!menu) return TrayError::NoMenu;
        if (icon_failure) return *icon_failure;
        icon = std::move(settings);
        return {};
    }

    bool accepted_by_watcher() const override { return accepted; }
};

}  // namespace tavra::shell
