#include <libnotify/notify.h>

#include <memory>
#include <mutex>
#include <string>

#include "commands/desktop_notifier.hpp"
#include "shell/glib_handle.hpp"

namespace tavra::commands {

namespace {

constexpr const char* kApplicationName = "Tavra Bot Desktop";

// Notification servers read bodies as markup, so the body is escaped: a plain "<" or "&" must show
// as typed. libnotify keeps process-wide state, so its calls are serialised here.
class LibnotifyNotifier final : public DesktopNotifier {
public:
    LibnotifyNotifier() = default;
    ~LibnotifyNotifier() override {
        const std::lock_guard lock(mutex_);
        if (initialised_) notify_uninit();
    }

    void show_notification(std::string_view title, std::string_view body) noexcept override {
        try {
            const std::lock_guard lock(mutex_);
            if (!initialised_) initialised_ = notify_init(kApplicationName);
            if (!initialised_) return;
            const std::string summary(title);
            const shell::GCharHandle escaped(g_markup_escape_text(body.data(), static_cast<gssize>(body.size())));
            const auto notification =
                shell::adopt_object(notify_notification_new(summary.c_str(), escaped.get(), nullptr));
            if (!notification) return;
            GError* raw_error = nullptr;
            static_cast<void>(notify_notification_show(notification.get(), &raw_error));
            const shell::GErrorHandle error(raw_error);
        } catch (...) {
        }
    }

private:
    std::mutex mutex_;
    bool initialised_ = false;
};

}  // namespace

std::unique_ptr<DesktopNotifier> make_desktop_notifier() { return std::make_unique<LibnotifyNotifier>(); }

}  // namespace tavra::commands
