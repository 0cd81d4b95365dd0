#pragma once

// Owning handles for GLib, GObject and GIO values, one set for every layer and test that holds them
// (the vault's Secret Service store, the shell, the session tests' bus clients): here because the
// vault is the lowest layer that holds one. Seam headers never include it: only implementations that
// link GLib themselves see GLib. Handles of libraries over GLib (libsecret, WebKit) stay with their users.

#include <gio/gio.h>

#include <memory>

namespace tavra::vault {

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

// For the iterator g_variant_get makes of an "as" or "a{...}" ("transfer full").
struct GVariantIterFree {
    void operator()(GVariantIter* iterator) const noexcept { g_variant_iter_free(iterator); }
};
using GVariantIterHandle = std::unique_ptr<GVariantIter, GVariantIterFree>;

struct GMainContextUnref {
    void operator()(GMainContext* context) const noexcept { g_main_context_unref(context); }
};
using GMainContextHandle = std::unique_ptr<GMainContext, GMainContextUnref>;

struct GMainLoopUnref {
    void operator()(GMainLoop* loop) const noexcept { g_main_loop_unref(loop); }
};
using GMainLoopHandle = std::unique_ptr<GMainLoop, GMainLoopUnref>;

struct GDBusNodeInfoUnref {
    void operator()(GDBusNodeInfo* info) const noexcept { g_dbus_node_info_unref(info); }
};
using GDBusNodeInfoHandle = std::unique_ptr<GDBusNodeInfo, GDBusNodeInfoUnref>;

}  // namespace tavra::vault
