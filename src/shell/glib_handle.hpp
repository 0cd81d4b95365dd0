#pragma once

// Owning handles for the GLib, GObject and WebKit values the GTK shell holds. Internal to the shell:
// seam headers never include this.

#include <glib-object.h>

#include <memory>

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

}  // namespace tavra::shell
