#pragma once

// Owning handles for GLib, GObject and GIO values, one set for every layer and test that holds them
// (the vault's Secret Service store, the shell, the session tests' bus clients): here because the
// vault is the lowest layer that holds one. Seam headers never include it: only implementations that
// link GLib themselves see GLib. Handles of libraries over GLib (libsecret, WebKit) stay with their users.

#include <gio/gio.h>

#include <memory>

namespace tavra::vault {

// Releases through `Release`, the library's own function for its type: a handle of any type a C
// library over GLib hands out is `std::unique_ptr<Type, ReleaseWith<library_type_unref>>`.
template <auto Release>
struct ReleaseWith {
    template <class T>
    void operator()(T* value) const noexcept {
        Release(value);
    }
};

// Owns one reference. `adopt` takes a reference the caller already owns (a "transfer full" result
// or a sunk floating one); `retain` adds one.
template <class T>
using GObjectHandle = std::unique_ptr<T, ReleaseWith<g_object_unref>>;

template <class T>
[[nodiscard]] GObjectHandle<T> adopt_object(T* object) noexcept {
    return GObjectHandle<T>(object);
}

template <class T>
[[nodiscard]] GObjectHandle<T> retain_object(T* object) noexcept {
    return GObjectHandle<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

using GFree = ReleaseWith<g_free>;
using GErrorHandle = std::unique_ptr<GError, ReleaseWith<g_error_free>>;
using GCharHandle = std::unique_ptr<gchar, GFree>;
using GStrvHandle = std::unique_ptr<gchar*, ReleaseWith<g_strfreev>>;
using GBytesHandle = std::unique_ptr<GBytes, ReleaseWith<g_bytes_unref>>;
using GSourceHandle = std::unique_ptr<GSource, ReleaseWith<g_source_unref>>;
// Owns one reference; a floating value must be sunk (g_variant_ref_sink) before it is adopted.
using GVariantHandle = std::unique_ptr<GVariant, ReleaseWith<g_variant_unref>>;
// For the iterator g_variant_get makes of an "as" or "a{...}" ("transfer full").
using GVariantIterHandle = std::unique_ptr<GVariantIter, ReleaseWith<g_variant_iter_free>>;
using GMainContextHandle = std::unique_ptr<GMainContext, ReleaseWith<g_main_context_unref>>;
using GMainLoopHandle = std::unique_ptr<GMainLoop, ReleaseWith<g_main_loop_unref>>;
using GDBusNodeInfoHandle = std::unique_ptr<GDBusNodeInfo, ReleaseWith<g_dbus_node_info_unref>>;

}  // namespace tavra::vault
