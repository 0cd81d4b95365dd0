#include <gio/gio.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/desktop_notifier.hpp"
#include "secure_vault/glib_handle.hpp"
#include "shell/notification_markup.hpp"

namespace tavra::commands {

namespace {

constexpr const char* kApplicationName = "Tavra Bot Desktop";
constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kServerInterface = "org.freedesktop.Notifications";
// A server that has not said what it can do by then is not going to show anything soon: the
// notifications waiting for its answer go out as plain text.
constexpr int kCapabilitiesTimeoutMs = 5000;

struct Notification {
    std::string title;
    std::string body;
};

// What the notifier knows of the server. A question in flight and the worker sending the waiting
// notifications hold it too: both may outlive the notifier.
struct ServerState {
    std::mutex mutex;  // held only to hand notifications over, never while one is prepared or sent
    vault::GObjectHandle<GDBusConnection> bus;
    // Only an answer is kept: a question that failed (no server yet, an error, no answer in time)
    // tells nothing about the server that answers the next one, which may well read markup.
    std::optional<bool> body_markup;
    bool asking = false;
    // Notifications wait behind the question in flight. Only until a question has gone unanswered
    // for the whole timeout: a server that keeps a question that long keeps the next one as long, and
    // waiting for it again would hold back every later notification as well. Such a server is still
    // asked, in the background, and the notifications after its answer follow it.
    bool holding = false;
    bool waited_out = false;
    std::deque<Notification> waiting;  // in the order they were shown
    bool sending = false;              // a worker is sending `waiting`; later notifications queue behind it
};

// Whether the answer lists `body-markup`; nothing when the question got no answer.
std::optional<bool> reads_body_markup(GVariant* reply) {
    if (!reply) return std::nullopt;
    GVariantIter* raw_capabilities = nullptr;
    g_variant_get(reply, "(as)", &raw_capabilities);
    const vault::GVariantIterHandle capabilities(raw_capabilities);
    bool markup = false;
    const gchar* capability = nullptr;
    while (g_variant_iter_loop(capabilities.get(), "&s", &capability)) {
        markup = markup || std::string_view(capability) == "body-markup";
    }
    return markup;
}

// Whether the question went unanswered until someone stopped waiting, rather than being refused.
bool ran_out(const GError* error) {
    return error && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                     g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
                     g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT));
}

// Without a callback the message asks for no reply: the server's answer, an id we never use, is not
// awaited, so a slow or hung server holds up nobody. Escaping a body and writing the message out
// take time in proportion to the body, so this never runs on the event loop's thread.
void send(GDBusConnection* bus, bool body_markup, const Notification& notification) {
    const std::string text =
        body_markup ? shell::notification_body_markup(notification.body) : std::string(notification.body);
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", kApplicationName, 0U, "", notification.title.c_str(),
                                         text.c_str(), nullptr, nullptr, -1);
    g_dbus_connection_call(bus, kServerName, kServerPath, kServerInterface, "Notify", parameters, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// Sends the waiting notifications in order, those queued meanwhile too, until none is left or they
// wait for a question again.
void send_waiting(ServerState& state) noexcept {
    for (;;) {
        std::deque<Notification> batch;
        bool body_markup = false;
        {
            const std::lock_guard lock(state.mutex);
            if (state.waiting.empty() || state.holding) {
                state.sending = false;
                return;
            }
            batch.swap(state.waiting);
            body_markup = state.body_markup.value_or(false);
        }
        // One notification that cannot be sent must not keep the rest, or those queued after it, waiting.
        for (const Notification& notification : batch) {
            try {
                send(state.bus.get(), body_markup, notification);
            } catch (...) {
            }
        }
    }
}

void send_waiting_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) noexcept {
    send_waiting(**static_cast<std::shared_ptr<ServerState>*>(data));
    g_task_return_boolean(task, TRUE);
}

void release_state(gpointer data) noexcept { delete static_cast<std::shared_ptr<ServerState>*>(data); }

// The answer arrives on the event loop's thread: the notifications it releases leave from a worker.
void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) noexcept {
    const std::unique_ptr<std::shared_ptr<ServerState>> held(static_cast<std::shared_ptr<ServerState>*>(data));
    try {
        GError* raw_error = nullptr;
        const vault::GVariantHandle reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
        const vault::GErrorHandle error(raw_error);
        const std::optional<bool> body_markup = reads_body_markup(reply.get());
        ServerState& state = **held;
        const std::lock_guard lock(state.mutex);
        if (body_markup) state.body_markup = body_markup;
        state.waited_out = state.waited_out || ran_out(error.get());
        state.asking = false;
        state.holding = false;
        if (state.waiting.empty() || state.sending) return;
        state.sending = true;
        const vault::GObjectHandle<GTask> task(g_task_new(nullptr, nullptr, nullptr, nullptr));
        g_task_set_task_data(task.get(), new std::shared_ptr<ServerState>(*held), &release_state);
        g_task_run_in_thread(task.get(), &send_waiting_in_thread);
    } catch (...) {
    }
}

// Hands each notification to the session's notification server without waiting for it to be
// shown. Until the server has said what it can show, notifications wait for one question at a time,
// asked without blocking anybody; its answer arrives on the main context of the thread that showed
// the notification that asked (the event loop's, for a thread that has none of its own).
class GDBusNotifier final : public DesktopNotifier {
public:
    void show_notification(std::string_view title, std::string_view body) noexcept override {
        try {
            ServerState& state = *state_;
            Notification notification{std::string(title), std::string(body)};
            bool body_markup = false;
            {
                const std::lock_guard lock(state.mutex);
                if (!state.bus) {
                    state.bus = vault::adopt_object(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
                    if (!state.bus) return;
                }
                if (!state.body_markup && !state.asking) {
                    auto held = std::make_unique<std::shared_ptr<ServerState>>(state_);
                    g_dbus_connection_call(state.bus.get(), kServerName, kServerPath, kServerInterface,
                                           "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                           kCapabilitiesTimeoutMs, nullptr, &on_capabilities, held.release());
                    state.asking = true;
                    state.holding = !state.waited_out;
                }
                if (state.holding || state.sending) {
                    state.waiting.push_back(std::move(notification));
                    return;
                }
                body_markup = state.body_markup.value_or(false);
            }
            send(state.bus.get(), body_markup, notification);
        } catch (...) {
        }
    }

private:
    std::shared_ptr<ServerState> state_ = std::make_shared<ServerState>();
};

}  // namespace

std::unique_ptr<DesktopNotifier> make_desktop_notifier() { return std::make_unique<GDBusNotifier>(); }

}  // namespace tavra::commands
