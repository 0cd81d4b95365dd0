#include <gio/gio.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "commands/desktop_notifier.hpp"
#include "secure_vault/glib_handle.hpp"
#include "shell/notification_markup.hpp"

namespace tavra::commands {

namespace {

constexpr const char* kApplicationName = "Tavra Bot Desktop";
constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kServerInterface = "org.freedesktop.Notifications";
// A server that has not said what it can do by then is not going to show anything soon; the notice
// poll's answer waits for the question at most this long, once.
constexpr int kCapabilitiesTimeoutMs = 5000;

// Whether the server reads bodies as markup; a server that does not answer is taken at its word
// that it shows text as it is.
bool reads_body_markup(GDBusConnection* bus) {
    const vault::GVariantHandle reply(g_dbus_connection_call_sync(
        bus, kServerName, kServerPath, kServerInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
        G_DBUS_CALL_FLAGS_NONE, kCapabilitiesTimeoutMs, nullptr, nullptr));
    if (!reply) return false;
    GVariantIter* raw_capabilities = nullptr;
    g_variant_get(reply.get(), "(as)", &raw_capabilities);
    const vault::GVariantIterHandle capabilities(raw_capabilities);
    bool markup = false;
    const gchar* capability = nullptr;
    while (g_variant_iter_loop(capabilities.get(), "&s", &capability)) {
        markup = markup || std::string_view(capability) == "body-markup";
    }
    return markup;
}

// Hands each notification to the session's notification server without waiting for it to be
// shown: the call goes out with no reply asked for, so a slow or hung server holds up nobody. Calls
// leave in the order they were made; only the first one waits, for the server's capabilities.
class GDBusNotifier final : public DesktopNotifier {
public:
    void show_notification(std::string_view title, std::string_view body) noexcept override {
        try {
            const std::lock_guard lock(mutex_);
            if (!bus_) {
                bus_ = vault::adopt_object(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
                if (!bus_) return;
            }
            if (!body_markup_) body_markup_ = reads_body_markup(bus_.get());
            const std::string text = *body_markup_ ? shell::notification_body_markup(body) : std::string(body);
            const std::string summary(title);
            GVariant* parameters = g_variant_new("(susssasa{sv}i)", kApplicationName, 0U, "", summary.c_str(),
                                                 text.c_str(), nullptr, nullptr, -1);
            // Without a callback the message asks for no reply: the server's answer, an id we never
            // use, is not awaited.
            g_dbus_connection_call(bus_.get(), kServerName, kServerPath, kServerInterface, "Notify", parameters,
                                   nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        } catch (...) {
        }
    }

private:
    std::mutex mutex_;  // held across each hand-over, so that notifications keep their order
    vault::GObjectHandle<GDBusConnection> bus_;
    std::optional<bool> body_markup_;  // asked once
};

}  // namespace

std::unique_ptr<DesktopNotifier> make_desktop_notifier() { return std::make_unique<GDBusNotifier>(); }

}  // namespace tavra::commands
