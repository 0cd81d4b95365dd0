#include <libnotify/notify.h>

#include <memory>
#include <mutex>
#include <string>

#include "commands/desktop_notifier.hpp"

namespace tavra::commands {

namespace {

constexpr const char* kApplicationName = "Tavra Bot Desktop";

struct ObjectUnref {
    void operator()(NotifyNotification* notification) const noexcept { g_object_unref(notification); }
};
using NotificationHandle = std::unique_ptr<NotifyNotification, ObjectUnref>;

struct TextFree {
    void operator()(gchar* text) const noexcept { g_free(text); }
};
using TextHandle = std::unique_ptr<gchar, TextFree>;

struct ErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
using ErrorHandle = std::unique_ptr<GError, ErrorFree>;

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
            const TextHandle escaped(g_markup_escape_text(body.data(), static_cast<gssize>(body.size())));
            const NotificationHandle notification(notify_notification_new(summary.c_str(), escaped.get(), nullptr));
            if (!notification) return;
            GError* raw_error = nullptr;
            static_cast<void>(notify_notification_show(notification.get(), &raw_error));
            const ErrorHandle error(raw_error);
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
