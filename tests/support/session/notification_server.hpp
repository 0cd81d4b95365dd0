#pragma once

// A notification server of the test's own on the private session bus: it takes the name
// org.freedesktop.Notifications and keeps what each notification asked to show.

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "secure_vault/glib_handle.hpp"

namespace tavra::desktop_session {

inline constexpr const char* kNotificationsInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

// One notification as the server received it: the body exactly as sent, markup and all.
struct ReceivedNotification {
    std::string summary;
    std::string body;
};

// How a server behaves: whether it reads bodies as markup, as most servers do, whether it answers
// calls at all (one that hangs takes every call and answers none), whether it says what it can
// show (one that does not answers the question with an error), and how many notifications it takes
// in before it answers that question (a server slow to say: the questions asked before wait till then).
struct ServerManner {
    bool body_markup = true;
    bool answers = true;
    bool tells_capabilities = true;
    std::size_t capabilities_after = 0;
};

// Serves the notifications of the session on a thread of its own. Each notification is answered
// only after `on_notify` has looked at the screen, so what it saw is what the desktop showed when the
// program asked for the notification.
class NotificationServer {
public:
    using Look = std::function<std::string(std::string_view summary)>;

    explicit NotificationServer(
        Look on_notify = [](std::string_view) { return std::string(); }, ServerManner manner = {})
        : on_notify_(std::move(on_notify)), manner_(manner), thread_([this] { serve(); }) {}
    explicit NotificationServer(ServerManner manner)
        : NotificationServer([](std::string_view) { return std::string(); }, manner) {}
    ~NotificationServer() {
        g_main_context_invoke(
            context_.get(),
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return FALSE;
            },
            loop_.get());
        thread_.join();
    }
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    [[nodiscard]] bool serving() {
        std::lock_guard lock(mutex_);
        return owned_;
    }

    // What `on_notify` said about each notification, in order.
    [[nodiscard]] std::vector<std::string> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    // Every notification, in order.
    [[nodiscard]] std::vector<ReceivedNotification> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

    // How many notifications arrived, without copying their bodies.
    [[nodiscard]] std::size_t received_count() {
        std::lock_guard lock(mutex_);
        return received_.size();
    }

    // How many times a client asked what the server can show.
    [[nodiscard]] int capability_questions() {
        std::lock_guard lock(mutex_);
        return capability_questions_;
    }

private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto& server = *static_cast<NotificationServer*>(data);
        const std::string_view name(method);
        std::size_t received = 0;
        if (name == "Notify") {
            const gchar* summary = nullptr;
            const gchar* body = nullptr;
            g_variant_get_child(parameters, 3, "&s", &summary);
            g_variant_get_child(parameters, 4, "&s", &body);
            std::string look = server.manner_.answers ? server.on_notify_(summary) : std::string();
            std::lock_guard lock(server.mutex_);
            if (server.manner_.answers) server.seen_.push_back(std::move(look));
            server.received_.push_back({summary, body});
            received = server.received_.size();
        } else if (name == "GetCapabilities") {
            std::lock_guard lock(server.mutex_);
            ++server.capability_questions_;
            received = server.received_.size();
        }
        if (!server.manner_.answers) {
            server.unanswered_.push_back(vault::adopt_object(invocation));  // the server's own thread only
            return;
        }
        if (name == "Notify") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1U));
            if (received == server.manner_.capabilities_after) {
                for (auto& question : server.held_questions_) server.tell_capabilities(question.release());
                server.held_questions_.clear();
            }
        } else if (name == "GetCapabilities" && received < server.manner_.capabilities_after) {
            server.held_questions_.push_back(vault::adopt_object(invocation));  // the server's own thread only
        } else if (name == "GetCapabilities") {
            server.tell_capabilities(invocation);
        } else if (name == "GetServerInformation") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "test", "1", "1.2"));
        } else {
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    // Answers what the server can show; takes over the invocation's reference, as GDBus's return
    // functions do.
    void tell_capabilities(GDBusMethodInvocation* invocation) const {
        if (!manner_.tells_capabilities) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "not now");
            return;
        }
        const gchar* capabilities[] = {"body", manner_.body_markup ? "body-markup" : nullptr, nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    }

    void serve() {
        g_main_context_push_thread_default(context_.get());
        const auto bus = vault::adopt_object(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        const vault::GDBusNodeInfoHandle node(g_dbus_node_info_new_for_xml(kNotificationsInterface, nullptr));
        static const GDBusInterfaceVTable vtable{&on_call, nullptr, nullptr, {}};
        const guint object = g_dbus_connection_register_object(bus.get(), "/org/freedesktop/Notifications",
                                                               node->interfaces[0], &vtable, this, nullptr, nullptr);
        const guint name = g_bus_own_name_on_connection(
            bus.get(), "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer data) {
                auto& server = *static_cast<NotificationServer*>(data);
                std::lock_guard lock(server.mutex_);
                server.owned_ = true;
            },
            nullptr, this, nullptr);
        g_main_loop_run(loop_.get());
        unanswered_.clear();
        held_questions_.clear();
        g_bus_unown_name(name);
        g_dbus_connection_unregister_object(bus.get(), object);
        g_main_context_pop_thread_default(context_.get());
    }

    Look on_notify_;
    ServerManner manner_;
    std::vector<vault::GObjectHandle<GDBusMethodInvocation>> unanswered_;
    std::vector<vault::GObjectHandle<GDBusMethodInvocation>> held_questions_;  // until `capabilities_after`
    vault::GMainContextHandle context_{g_main_context_new()};
    vault::GMainLoopHandle loop_{g_main_loop_new(context_.get(), FALSE)};
    std::mutex mutex_;
    bool owned_ = false;
    std::vector<std::string> seen_;
    std::vector<ReceivedNotification> received_;
    int capability_questions_ = 0;
    std::thread thread_;
};

}  // namespace tavra::desktop_session
