#pragma once

// A StatusNotifierWatcher as a notification area runs one: it owns the watcher's name on the session
// bus, on a connection and a thread of its own, and keeps the items that register with it. Tests
// read the items from there, as a tray host does.

#include <gio/gio.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "secure_vault/glib_handle.hpp"

namespace tavra::desktop_session {

// Where a registered item lives: its bus name and its object path.
struct RegisteredItem {
    std::string service;
    std::string path;
    bool operator==(const RegisteredItem&) const = default;
};

// A connection of its own to the session bus (or to the bus at `bus_address`), apart from the
// process's shared one: what another program on the bus would have. Nothing when there is no bus.
inline vault::GObjectHandle<GDBusConnection> new_session_connection(const std::string& bus_address = {}) {
    const vault::GCharHandle address(bus_address.empty()
                                         ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)
                                         : g_strdup(bus_address.c_str()));
    if (!address) return nullptr;
    return vault::adopt_object(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
}

// When a watcher answers at its path. Real ones own their name first and export their object a
// moment later: a registration in between is turned away as sent to no object.
enum class WatcherExport : std::uint8_t { WithItsName, AfterTurningAwayARegistration };

class StatusNotifierWatcher {
public:
    // On the session bus, or on the bus at `bus_address`.
    explicit StatusNotifierWatcher(std::string bus_address = {}, WatcherExport exports = WatcherExport::WithItsName)
        : bus_address_(std::move(bus_address)),
          exports_(exports),
          context_(g_main_context_new()),
          loop_(g_main_loop_new(context_.get(), FALSE)),
          thread_([this] { serve(); }) {}

    ~StatusNotifierWatcher() {
        // Through the loop's own context: a quit before the loop runs would be lost.
        g_main_context_invoke(
            context_.get(),
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_.get());
        thread_.join();
    }

    StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
    StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;

    // The watcher's name is ours: items that look for a watcher find this one.
    [[nodiscard]] bool serving() const {
        const std::lock_guard lock(mutex_);
        return serving_;
    }

    explicit StatusNotifierWatcher(WatcherExport exports) : StatusNotifierWatcher(std::string(), exports) {}

    // Registrations the watcher took, each time an item registered (again).
    [[nodiscard]] int registrations() const {
        const std::lock_guard lock(mutex_);
        return registrations_;
    }

    // Registrations turned away because the object was not exported yet.
    [[nodiscard]] int turned_away() const {
        const std::lock_guard lock(mutex_);
        return turned_away_;
    }

    // What a watcher does when a notification area registers with it: announces the new host. This
    // one forgets its items first, as a watcher does that lists only what registered since.
    void forget_items_and_announce_host() {
        g_main_context_invoke(
            context_.get(),
            [](gpointer data) -> gboolean {
                auto& self = *static_cast<StatusNotifierWatcher*>(data);
                {
                    const std::lock_guard lock(self.mutex_);
                    self.items_.clear();
                }
                g_dbus_connection_emit_signal(self.connection_, nullptr, "/StatusNotifierWatcher",
                                              "org.kde.StatusNotifierWatcher", "StatusNotifierHostRegistered", nullptr,
                                              nullptr);
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // In the order they registered; an item that registers again is listed once, and an item whose
    // program has left the bus is dropped, as a tray host drops its icon.
    [[nodiscard]] std::vector<RegisteredItem> items() const {
        const std::lock_guard lock(mutex_);
        return items_;
    }

private:
    static constexpr const char* kInterfaceXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)xml";

    void serve() {
        g_main_context_push_thread_default(context_.get());
        auto connection = new_session_connection(bus_address_);
        connection_ = connection.get();
        node_.reset(g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr));
        guint name = 0;
        guint filter = 0;
        if (connection && node_) {
            if (exports_ == WatcherExport::WithItsName) {
                export_object();
            } else {
                filter = g_dbus_connection_add_filter(connection.get(), &StatusNotifierWatcher::turn_away_first, this,
                                                      nullptr);
            }
            name = g_bus_own_name_on_connection(connection.get(), "org.kde.StatusNotifierWatcher",
                                                G_BUS_NAME_OWNER_FLAGS_NONE, &StatusNotifierWatcher::on_name_acquired,
                                                nullptr, this, nullptr);
        }
        g_main_loop_run(loop_.get());
        for (const guint watch : owner_watches_) g_bus_unwatch_name(watch);
        if (filter) g_dbus_connection_remove_filter(connection.get(), filter);
        if (name) g_bus_unown_name(name);
        if (object_) g_dbus_connection_unregister_object(connection.get(), object_);
        node_.reset();
        if (connection) g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
        connection.reset();
        g_main_context_pop_thread_default(context_.get());
    }

    void export_object() {
        static const GDBusInterfaceVTable vtable{
            &StatusNotifierWatcher::on_method_call, &StatusNotifierWatcher::on_get_property, nullptr, {}};
        object_ = g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", node_->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
    }

    // On the connection's own thread, before any object sees the call: the first registration gets
    // the answer of a path with no object, and only then is the object exported.
    static GDBusMessage* turn_away_first(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                                         gpointer data) {
        auto& self = *static_cast<StatusNotifierWatcher*>(data);
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
            g_strcmp0(g_dbus_message_get_member(message), "RegisterStatusNotifierItem") != 0) {
            return message;
        }
        {
            const std::lock_guard lock(self.mutex_);
            if (self.turned_away_ > 0) return message;
            ++self.turned_away_;
        }
        // A filter that drops a message owns it.
        const auto dropped = vault::adopt_object(message);
        const auto refusal = vault::adopt_object(g_dbus_message_new_method_error(
            message, "org.freedesktop.DBus.Error.UnknownObject", "No such object path '/StatusNotifierWatcher'"));
        g_dbus_connection_send_message(connection, refusal.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_main_context_invoke(
            self.context_.get(),
            [](gpointer watcher) -> gboolean {
                static_cast<StatusNotifierWatcher*>(watcher)->export_object();
                return G_SOURCE_REMOVE;
            },
            &self);
        return nullptr;
    }

    static void on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
        auto& self = *static_cast<StatusNotifierWatcher*>(data);
        const std::lock_guard lock(self.mutex_);
        self.serving_ = true;
    }

    // A bus name means the item at the usual path; a path means an item of the caller's.
    static void on_method_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                               const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                               gpointer data) {
        auto& self = *static_cast<StatusNotifierWatcher*>(data);
        const gchar* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        if (std::string_view(method) == "RegisterStatusNotifierItem") {
            const RegisteredItem item =
                service[0] == '/' ? RegisteredItem{sender, service} : RegisteredItem{service, "/StatusNotifierItem"};
            bool added = false;
            {
                const std::lock_guard lock(self.mutex_);
                ++self.registrations_;
                if (std::find(self.items_.begin(), self.items_.end(), item) == self.items_.end()) {
                    self.items_.push_back(item);
                    added = true;
                }
            }
            if (added) self.watch_owner(connection, item.service);
            g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher",
                                          "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                          g_variant_new("(s)", (item.service + item.path).c_str()), nullptr);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    struct OwnerWatch {
        StatusNotifierWatcher* watcher;
        std::string service;
    };

    void watch_owner(GDBusConnection* connection, const std::string& service) {
        owner_watches_.push_back(g_bus_watch_name_on_connection(
            connection, service.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
            [](GDBusConnection*, const gchar*, gpointer data) {
                const auto& watch = *static_cast<OwnerWatch*>(data);
                const std::lock_guard lock(watch.watcher->mutex_);
                auto& items = watch.watcher->items_;
                items.erase(std::remove_if(items.begin(), items.end(),
                                           [&](const RegisteredItem& item) { return item.service == watch.service; }),
                            items.end());
            },
            new OwnerWatch{this, service}, [](gpointer data) { delete static_cast<OwnerWatch*>(data); }));
    }

    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                     GError**, gpointer data) {
        auto& self = *static_cast<StatusNotifierWatcher*>(data);
        const std::string_view name(property);
        if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
        if (name == "ProtocolVersion") return g_variant_new_int32(0);
        GVariantBuilder items;
        g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
        const std::lock_guard lock(self.mutex_);
        for (const RegisteredItem& item : self.items_) {
            g_variant_builder_add(&items, "s", (item.service + item.path).c_str());
        }
        return g_variant_builder_end(&items);
    }

    mutable std::mutex mutex_;
    bool serving_ = false;
    int turned_away_ = 0;
    int registrations_ = 0;
    std::vector<RegisteredItem> items_;
    std::vector<guint> owner_watches_;  // the watcher's thread only
    std::string bus_address_;
    WatcherExport exports_;
    GDBusConnection* connection_ = nullptr;  // the watcher's thread only, as the two below
    vault::GDBusNodeInfoHandle node_;
    guint object_ = 0;
    vault::GMainContextHandle context_;
    vault::GMainLoopHandle loop_;
    std::thread thread_;  // last: it runs on everything above
};

}  // namespace tavra::desktop_session
