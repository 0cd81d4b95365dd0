#pragma once

// Owning handles for the GLib, GObject and WebKit values the GTK shell holds. Internal to the shell:
// seam headers never include this.

#include <gio/gio.h>

#include <memory>
#include <utility>

namespace tavra::shell {

struct GObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};

// Owns one reference. `adopt` takes a reference the caller already owns (a "transfer full" result
// or a sunk floating one); `retain` adds one.
template <class T>
using GObjectHandle = std::unique_ptr<T, GObjectUnref>;

template <class T>
[[nodiscard]] GObjectHandle<T> adopt_object(T* object) noexcept {
    return GObjectHandle<T>(object);
}

template <class T>
[[nodiscard]] GObjectHandle<T> retain_object(T* object) noexcept {
    return GObjectHandle<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
using GErrorHandle = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};
using GCharHandle = std::unique_ptr<gchar, GFree>;

struct GStrvFree {
    void operator()(gchar** strings) const noexcept { g_strfreev(strings); }
};
using GStrvHandle = std::unique_ptr<gchar*, GStrvFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};
using GBytesHandle = std::unique_ptr<GBytes, GBytesUnref>;

struct GSourceUnref {
    void operator()(GSource* source) const noexcept { g_source_unref(source); }
};
using GSourceHandle = std::unique_ptr<GSource, GSourceUnref>;

struct GVariantUnref {
    void operator()(GVariant* value) const noexcept { g_variant_unref(value); }
};
// Owns one reference; a floating value must be sunk (g_variant_ref_sink) before it is adopted.
using GVariantHandle = std::unique_ptr<GVariant, GVariantUnref>;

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

// An object exported on a D-Bus connection (g_dbus_connection_register_object); no method call
// reaches it once this goes.
class DBusObjectRegistration {
public:
    DBusObjectRegistration() = default;
    DBusObjectRegistration(GDBusConnection* connection, guint id) noexcept
        : connection_(retain_object(connection)), id_(id) {}
    DBusObjectRegistration(DBusObjectRegistration&& other) noexcept
        : connection_(std::move(other.connection_)), id_(std::exchange(other.id_, 0)) {}
    DBusObjectRegistration& operator=(DBusObjectRegistration&& other) noexcept {
        std::swap(connection_, other.connection_);
        std::swap(id_, other.id_);
        return *this;
    }
    ~DBusObjectRegistration() {
        if (connection_ && id_ != 0) g_dbus_connection_unregister_object(connection_.get(), id_);
    }

    [[nodiscard]] explicit operator bool() const noexcept { return id_ != 0; }

private:
    GObjectHandle<GDBusConnection> connection_;
    guint id_ = 0;
};

}  // namespace tavra::shell
