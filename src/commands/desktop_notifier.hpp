#pragma once

#include <memory>
#include <string_view>

namespace tavra::commands {

// Shows one desktop notification with a title and a plain-text body. Nobody acts on a notification
// that could not be shown, so failures stay inside the implementation.
class DesktopNotifier {
public:
    DesktopNotifier() = default;
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;
    virtual ~DesktopNotifier() = default;

    virtual void show_notification(std::string_view title, std::string_view body) noexcept = 0;
};

// The session's notification server, over D-Bus. Nothing waits for the server: notifications shown
// before it has said what it can show leave once it has (or once it has kept them waiting as long as
// they ever wait), from a worker. Its answer is taken on the event loop, which must be running.
[[nodiscard]] std::unique_ptr<DesktopNotifier> make_desktop_notifier();

}  // namespace tavra::commands
