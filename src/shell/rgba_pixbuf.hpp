#pragma once

// Internal to the GTK shell: seam headers never include this.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "app/window_icon.hpp"
#include "secure_vault/glib_handle.hpp"

namespace tavra::shell {

// The image as GDK draws it (window icons); nothing when GDK cannot hold it.
[[nodiscard]] vault::GObjectHandle<GdkPixbuf> pixbuf_from_rgba(const app::RgbaImage& image);

}  // namespace tavra::shell
