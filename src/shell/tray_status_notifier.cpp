#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "secure_vault/glib_handle.hpp"
#include "shell/callback_guard.hpp"
#include "shell/tray.hpp"

namespace tavra::shell {
namespace {

// Where hosts look for an item registered by its bus name alone.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
// The menu's export waits only on a thread of the event loop's own process: probes come quickly.
constexpr guint kFirstMenuProbeMs = 5;
constexpr guint kLastMenuProbeMs = 5000;
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// A watcher owns its name a moment before it answers at its path: the first retry comes soon, later
// ones ever more seldom, for a watcher that keeps refusing.
constexpr guint kFirstRetryMs = 100;
constexpr guint kLongestRetryMs = 10000;
constexpr const char* kItemIdentifierKey = "tavra-tray-item";

constexpr const char* kItemInterfaceXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  </interface>
</node>)xml";

// A watch of a name on a D-Bus connection (g_bus_watch_name_on_connection); its callbacks stop
// when the watch goes.
class BusNameWatch {
public:
    BusNameWatch() = default;
    explicit BusNameWatch(guint id) noexcept : id_(id) {}
    BusNameWatch(BusNameWatch&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    BusNameWatch& operator=(BusNameWatch&& other) noexcept {
        std::swap(id_, other.id_);
        return *this;
    }
    ~BusNameWatch() {
        if (id_ != 0) g_bus_unwatch_name(id_);
    }

private:
    guint id_ = 0;
};

// A timeout on the default main context that runs once; it does not run once this is reset or goes.
class OneShotTimer {
public:
    OneShotTimer() = default;
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;
    ~OneShotTimer() { reset(); }

    void start(guint milliseconds, GSourceFunc callback, gpointer data) {
        reset();
        id_ = g_timeout_add(milliseconds, callback, data);
    }
    // From inside the callback, which removes its source itself by returning G_SOURCE_REMOVE.
    void fired() noexcept { id_ = 0; }
    void reset() noexcept {
        if (id_ != 0) g_source_remove(std::exchange(id_, 0));
    }

private:
    guint id_ = 0;
};

// Something registered on a D-Bus connection under an id, released by `Release` when this goes.
template <void (*Release)(GDBusConnection*, guint)>
class ConnectionRegistration {
public:
    ConnectionRegistration() = default;
    ConnectionRegistration(GDBusConnection* connection, guint id) noexcept
        : connection_(vault::retain_object(connection)), id_(id) {}
    ConnectionRegistration(ConnectionRegistration&& other) noexcept
        : connection_(std::move(other.connection_)), id_(std::exchange(other.id_, 0)) {}
    ConnectionRegistration& operator=(ConnectionRegistration&& other) noexcept {
        std::swap(connection_, other.connection_);
        std::swap(id_, other.id_);
        return *this;
    }
    ~ConnectionRegistration() {
        if (connection_ && id_ != 0) Release(connection_.get(), id_);
    }

private:
    vault::GObjectHandle<GDBusConnection> connection_;
    guint id_ = 0;
};

void unregister_object(GDBusConnection* connection, guint id) {
    static_cast<void>(g_dbus_connection_unregister_object(connection, id));
}

// An object exported on a D-Bus connection (g_dbus_connection_register_object); no method call
// reaches it once this goes.
using DBusObjectRegistration = ConnectionRegistration<&unregister_object>;
// A subscription to a signal on a D-Bus connection; its callback stops when this goes.
using SignalSubscription = ConnectionRegistration<&g_dbus_connection_signal_unsubscribe>;

// dbusmenu reads an underscore as the start of a mnemonic; a doubled one shows as itself.
std::string menu_label(const std::string& text) {
    std::string label;
    label.reserve(text.size());
    for (const char c : text) {
        if (c == '_') label.push_back('_');
        label.push_back(c);
    }
    return label;
}

// The item's pixmaps: width, height and ARGB32 pixels in network byte order, not premultiplied.
// Nothing when the pixel bytes do not match the size.
vault::GVariantHandle icon_pixmaps(const app::RgbaImage& image) {
    constexpr auto kLargestSide = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    if (image.width == 0 || image.height == 0 || image.width > kLargestSide || image.height > kLargestSide ||
        image.rgba.size() != std::size_t{image.width} * image.height * 4) {
        return nullptr;
    }
    std::vector<std::uint8_t> argb(image.rgba.size());
    for (std::size_t i = 0; i < argb.size(); i += 4) {
        argb[i] = image.rgba[i + 3];
        argb[i + 1] = image.rgba[i];
        argb[i + 2] = image.rgba[i + 1];
        argb[i + 3] = image.rgba[i + 2];
    }
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    g_variant_builder_add(&pixmaps, "(ii@ay)", static_cast<gint32>(image.width), static_cast<gint32>(image.height),
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
    return vault::GVariantHandle(g_variant_ref_sink(g_variant_builder_end(&pixmaps)));
}

// The root holds the entries, and each entry holds the handlers connected with `data`.
void disconnect_entries(DbusmenuMenuitem* root, gpointer data) {
    for (const GList* entry = dbusmenu_menuitem_get_children(root); entry != nullptr; entry = entry->next) {
        g_signal_handlers_disconnect_by_data(entry->data, data);
    }
}

class StatusNotifierTray final : public TrayService {
public:
    StatusNotifierTray() : cancellable_(vault::adopt_object(g_cancellable_new())) {}
    ~StatusNotifierTray() override {
        // The server may keep items beyond this object: they must not call back here, and neither
        // may a registration still on its way.
        if (root_) disconnect_entries(root_.get(), this);
        g_cancellable_cancel(cancellable_.get());
    }

    bool accepted_by_watcher() const override { return accepted_; }

    Result<void, TrayError> build_menu(const std::vector<TrayMenuEntry>& entries) override {
        auto root = vault::adopt_object(dbusmenu_menuitem_new());
        if (!root) return TrayError::MenuNotBuilt;
        for (const TrayMenuEntry& entry : entries) {
            auto item = vault::adopt_object(dbusmenu_menuitem_new());
            if (!item) return TrayError::MenuNotBuilt;
            if (entry.separator) {
                dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_TYPE, "separator");
            } else {
                dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_LABEL,
                                               menu_label(entry.text).c_str());
                dbusmenu_menuitem_property_set_bool(item.get(), DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
                g_object_set_data_full(G_OBJECT(item.get()), kItemIdentifierKey, g_strdup(entry.identifier.c_str()),
                                       g_free);
            }
            g_signal_connect(item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                             G_CALLBACK(&StatusNotifierTray::on_item_activated), this);
            dbusmenu_menuitem_child_append(root.get(), item.get());
        }
        if (root_) disconnect_entries(root_.get(), this);
        root_ = std::move(root);
        return {};
    }

    Result<void, TrayError> build_icon(TrayIconSettings settings) override {
        if (!root_) return TrayError::NoMenu;
        auto pixmaps = icon_pixmaps(settings.image);
        if (!pixmaps) return TrayError::IconNotBuilt;
        // Without a session bus there is no notification area to show the icon in.
        const auto bus = vault::adopt_object(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!bus) return {};

        GError* raw_error = nullptr;
        const vault::GDBusNodeInfoHandle node(g_dbus_node_info_new_for_xml(kItemInterfaceXml, &raw_error));
        vault::GErrorHandle error(raw_error);
        if (!node) return TrayError::IconNotBuilt;
        static const GDBusInterfaceVTable vtable{
            &StatusNotifierTray::on_method_call, &StatusNotifierTray::on_get_property, nullptr, {}};
        raw_error = nullptr;
        const guint id = g_dbus_connection_register_object(bus.get(), kItemPath, node->interfaces[0], &vtable, this,
                                                           nullptr, &raw_error);
        error.reset(raw_error);
        if (id == 0) return TrayError::IconNotBuilt;
        registration_ = DBusObjectRegistration(bus.get(), id);
        // Read only by calls that the event loop dispatches after this returns.
        settings_ = std::move(settings);
        pixmaps_ = std::move(pixmaps);

        // The server exports the menu on the same shared session connection.
        server_ = vault::adopt_object(dbusmenu_server_new(kMenuPath));
        if (!server_) return TrayError::IconNotBuilt;
        dbusmenu_server_set_root(server_.get(), root_.get());

        bus_ = vault::retain_object(bus.get());
        await_menu();
        return {};
    }

private:
    // The server exports the menu once its own fetch of the bus completes, on a worker thread: a host
    // told of the item before that finds no menu and shows the icon without one. The item waits
    // until the menu answers on the bus; past the last probe it is offered as it is.
    void await_menu() noexcept {
        g_dbus_connection_call(
            bus_.get(), g_dbus_connection_get_unique_name(bus_.get()), kMenuPath, "org.freedesktop.DBus.Properties",
            "Get", g_variant_new("(ss)", kMenuInterface, "Version"), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            cancellable_.get(),
            [](GObject* source, GAsyncResult* result, gpointer data) noexcept {
                GError* raw_error = nullptr;
                const vault::GVariantHandle reply(
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
                const vault::GErrorHandle error(raw_error);
                if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
                StatusNotifierTray& self = *static_cast<StatusNotifierTray*>(data);
                const bool absent =
                    error && (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
                              g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                              g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE));
                if (!absent || self.menu_probe_ms_ > kLastMenuProbeMs) return self.watch_for_watchers();
                self.again_after<&StatusNotifierTray::await_menu>(self.menu_probe_ms_);
                self.menu_probe_ms_ *= 2;
            },
            this);
    }

    // One step of the tray taken again later on the event loop; a newer step or the tray's end
    // drops it.
    template <void (StatusNotifierTray::*Step)() noexcept>
    void again_after(guint milliseconds) {
        retry_.start(
            milliseconds,
            [](gpointer tray) noexcept -> gboolean {
                auto& self = *static_cast<StatusNotifierTray*>(tray);
                self.retry_.fired();
                (self.*Step)();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // A watcher that starts, or starts again, later hears of the item then; one whose notification
    // area starts later hears of it again.
    void watch_for_watchers() noexcept {
        GDBusConnection* bus = bus_.get();
        watch_ = BusNameWatch(g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                             &StatusNotifierTray::on_watcher_appeared,
                                                             &StatusNotifierTray::on_watcher_vanished, this, nullptr));
        host_registered_ = SignalSubscription(
            bus, g_dbus_connection_signal_subscribe(bus, kWatcherName, kWatcherName, "StatusNotifierHostRegistered",
                                                    kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                    &StatusNotifierTray::on_host_registered, this, nullptr));
    }

    static void on_item_activated(DbusmenuMenuitem* item, guint, gpointer data) noexcept {
        run_guarded([&] {
            auto* self = static_cast<StatusNotifierTray*>(data);
            // A host may send the event for a greyed item all the same.
            if (!dbusmenu_menuitem_property_get_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED)) return;
            const auto* identifier = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdentifierKey));
            if (identifier && self->settings_.on_menu_item) self->settings_.on_menu_item(identifier);
        });
    }

    static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) noexcept {
        auto& self = *static_cast<StatusNotifierTray*>(data);
        self.retry_after_ms_ = kFirstRetryMs;
        self.register_item();
    }

    static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) noexcept {
        auto& self = *static_cast<StatusNotifierTray*>(data);
        self.accepted_ = false;
        self.retry_.reset();
        ++self.attempt_;  // an answer still on its way is from a watcher that has gone
    }

    static void on_host_registered(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                                   gpointer data) noexcept {
        static_cast<StatusNotifierTray*>(data)->register_item();
    }

    // Registered by bus name, the item is looked for at kItemPath. Until the watcher takes it, the
    // registration is asked again.
    void register_item() noexcept {
        retry_.reset();
        struct Attempt {
            StatusNotifierTray* tray;
            std::uint64_t number;
        };
        g_dbus_connection_call(
            bus_.get(), kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
            g_variant_new("(s)", g_dbus_connection_get_unique_name(bus_.get())), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            cancellable_.get(),
            [](GObject* source, GAsyncResult* result, gpointer data) noexcept {
                const std::unique_ptr<Attempt> attempt(static_cast<Attempt*>(data));
                GError* raw_error = nullptr;
                const vault::GVariantHandle reply(
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
                const vault::GErrorHandle error(raw_error);
                // Cancelled: the tray has gone.
                if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
                StatusNotifierTray& self = *attempt->tray;
                if (attempt->number != self.attempt_) return;
                self.accepted_ = reply != nullptr;
                if (reply) {
                    self.retry_after_ms_ = kFirstRetryMs;
                    return;
                }
                self.again_after<&StatusNotifierTray::register_item>(self.retry_after_ms_);
                self.retry_after_ms_ = std::min(self.retry_after_ms_ * 2, kLongestRetryMs);
            },
            new Attempt{this, ++attempt_});
    }

    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                               GVariant*, GDBusMethodInvocation* invocation, gpointer data) noexcept {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        run_guarded([&] {
            auto& settings = static_cast<StatusNotifierTray*>(data)->settings_;
            const std::string_view name(method);
            std::optional<TrayMouseButton> button;
            // The primary click is Activate only while the host does not open the menu on it.
            if (name == "Activate") button = TrayMouseButton::Left;
            if (name == "SecondaryActivate") button = TrayMouseButton::Middle;
            if (name == "ContextMenu") button = TrayMouseButton::Right;
            if (button && settings.on_icon_event)
                settings.on_icon_event(TrayIconEvent{TrayIconEventKind::Click, button});
        });
    }

    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                     GError** error, gpointer data) noexcept {
        GVariant* value = run_guarded_or<GVariant*>(nullptr, [&]() -> GVariant* {
            const auto& self = *static_cast<StatusNotifierTray*>(data);
            const std::string_view name(property);
            if (name == "Category") return g_variant_new_string("ApplicationStatus");
            if (name == "Id") return g_variant_new_string(self.settings_.identifier.c_str());
            // The icon has a tooltip and nothing more to say of itself.
            if (name == "Title" || name == "IconName") return g_variant_new_string("");
            if (name == "Status") return g_variant_new_string("Active");
            if (name == "IconPixmap") return g_variant_ref(self.pixmaps_.get());
            if (name == "ToolTip") {
                return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                                     self.settings_.tooltip.c_str(), "");
            }
            if (name == "ItemIsMenu") return g_variant_new_boolean(self.settings_.menu_on_left_click);
            if (name == "Menu") return g_variant_new_object_path(kMenuPath);
            return nullptr;
        });
        if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s", property);
        return value;
    }

    vault::GObjectHandle<DbusmenuMenuitem> root_;
    TrayIconSettings settings_;
    vault::GVariantHandle pixmaps_;
    vault::GObjectHandle<DbusmenuServer> server_;
    DBusObjectRegistration registration_;
    // Registration with the watcher: the event loop's thread only.
    vault::GObjectHandle<GCancellable> cancellable_;
    vault::GObjectHandle<GDBusConnection> bus_;
    bool accepted_ = false;
    std::uint64_t attempt_ = 0;  // the answer to the latest registration is the only one that counts
    guint retry_after_ms_ = kFirstRetryMs;
    guint menu_probe_ms_ = kFirstMenuProbeMs;
    OneShotTimer retry_;
    SignalSubscription host_registered_;
    BusNameWatch watch_;
};

}  // namespace

std::unique_ptr<TrayService> make_status_notifier_tray_service() { return std::make_unique<StatusNotifierTray>(); }

}  // namespace tavra::shell
