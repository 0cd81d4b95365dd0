#include <libnotify/notify.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "commands/desktop_notifier.hpp"
#include "shell/glib_handle.hpp"
#include "shell/notification_markup.hpp"

namespace tavra::commands {

namespace {

constexpr const char* kApplicationName = "Tavra Bot Desktop";

// One notification handed to the event loop, and the caller waiting until it has been shown (or
// dropped), so that notifications keep the order they were asked for in.
struct PendingNotification {
    std::string summary;
    std::string body_markup;
    std::mutex mutex;
    std::condition_variable settled;
    bool done = false;

    void finish() noexcept {
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        settled.notify_all();
    }
};

void show_on_loop(const PendingNotification& pending) noexcept {
    try {
        // libnotify keeps process-wide state; only the thread that holds the event loop's context
        // touches it, so no two calls meet.
        static bool initialised = false;
        if (!initialised) initialised = notify_init(kApplicationName);
        if (!initialised) return;
        const auto notification = shell::adopt_object(
            notify_notification_new(pending.summary.c_str(), pending.body_markup.c_str(), nullptr));
        if (!notification) return;
        GError* raw_error = nullptr;
        static_cast<void>(notify_notification_show(notification.get(), &raw_error));
        const shell::GErrorHandle error(raw_error);
    } catch (...) {
    }
}

// The summary is plain text to every server; the body is markup to some, so it goes out escaped.
class LibnotifyNotifier final : public DesktopNotifier {
public:
    void show_notification(std::string_view title, std::string_view body) noexcept override {
        try {
            auto pending = std::make_shared<PendingNotification>();
            pending->summary = std::string(title);
            pending->body_markup = shell::notification_body_markup(body);
            // Runs at once on the event loop's thread (or when no loop runs), else on the loop; the
            // destroy hook settles the wait either way.
            g_main_context_invoke_full(
                nullptr, G_PRIORITY_DEFAULT,
                [](gpointer data) -> gboolean {
                    show_on_loop(**static_cast<std::shared_ptr<PendingNotification>*>(data));
                    return G_SOURCE_REMOVE;
                },
                new std::shared_ptr<PendingNotification>(pending),
                [](gpointer data) {
                    auto* held = static_cast<std::shared_ptr<PendingNotification>*>(data);
                    (*held)->finish();
                    delete held;
                });
            std::unique_lock lock(pending->mutex);
            pending->settled.wait(lock, [&] { return pending->done; });
        } catch (...) {
        }
    }
};

}  // namespace

std::unique_ptr<DesktopNotifier> make_desktop_notifier() { return std::make_unique<LibnotifyNotifier>(); }

}  // namespace tavra::commands
