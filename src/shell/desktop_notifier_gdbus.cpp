#include <gio/gio.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What the notifier knows of the server. A question in flight holds it too: its answer may come
// after the notifier has gone.
struct ServerState {
    std::mutex mutex;  // held across each hand-over, so that notifications keep their order
    vault::GObjectHandle<GDBusConnection> bus;
    // Only an answer is kept: a question that failed (no server yet, an error, no answer in time)
    // tells nothing about the server that answers the next one, which may well read markup.
    std::optional<bool> body_markup;
    bool asking = false;
    std::vector<Notification> waiting;  // for the question in flight, in the order they were shown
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

// Without a callback the message asks for no reply: the server's answer, an id we never use, is not
// awaited, so a slow or hung server holds up nobody.
void send(GDBusConnection* bus, bool body_markup, const Notification& notification) {
    const std::string text =
        body_markup ? shell::notification_body_markup(notification.body) : std::string(notification.body);
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", kApplicationName, 0U, "", notification.title.c_str(),
                                         text.c_str(), nullptr, nullptr, -1);
    g_dbus_connection_call(bus, kServerName, kServerPath, kServerInterface, "Notify", parameters, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) noexcept {
    const std::unique_ptr<std::shared_ptr<ServerState>> held(static_cast<std::shared_ptr<ServerState>*>(data));
    try {
        const vault::GVariantHandle reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
        const std::optional<bool> body_markup = reads_body_markup(reply.get());
        ServerState& state = **held;
        const std::lock_guard lock(state.mutex);
        state.body_markup = body_markup;
        state.asking = false;
        for (const Notification& notification : state.waiting) {
            send(state.bus.get(), body_markup.value_or(false), notification);
        }
        state.waiting.clear();
    } catch (...) {
    }
}

// Hands each notification to the session's notification server without waiting for it to be
// shown. Until the server has said what it can show, notifications wait for one question at a time,
// asked without blocking anybody; its answer arrives on the main context of the thread that showed
// the first of them (the event loop's, for a thread that has none of its own).
class GDBusNotifier final : public DesktopNotifier {
public:
    void show_notification(std::string_view title, std::string_view body) noexcept override {
        try {
            ServerState& state = *state_;
            const std::lock_guard lock(state.mutex);
            if (!state.bus) {
                state.bus = vault::adopt_object(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
                if (!state.bus) return;
            }
            Notification notification{std::string(title), std::string(body)};
            if (state.body_markup) {
                send(state.bus.get(), *state.body_markup, notification);
                return;
            }
            state.waiting.push_back(std::move(notification));
            if (state.asking) return;
            auto held = std::make_unique<std::shared_ptr<ServerState>>(state_);
            g_dbus_connection_call(state.bus.get(), kServerName, kServerPath, kServerInterface, "GetCapabilities",
                                   nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCapabilitiesTimeoutMs,
                                   nullptr, &on_capabilities, held.release());
            state.asking = true;
        } catch (...) {
        }
    }

private:
    std::shared_ptr<ServerState> state_ = std::make_shared<ServerState>();
};

}  // namespace

std::unique_ptr<DesktopNotifier> make_desktop_notifier() { return std::make_unique<GDBusNotifier>(); }

}  // namespace tavra::commands
