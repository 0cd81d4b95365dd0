/*
 * Turns RGBA pixels into a GDK pixbuf through a reference-counted byte buffer.
 */
#include "shell/rgba_pixbuf.hpp"

namespace tavra::shell {

vault::GObjectHandle<GdkPixbuf> pixbuf_from_rgba(const app::RgbaImage& image) {
    // g_bytes_new copies the pixels, so the pixbuf does not depend on `image` staying alive.
    const vault::GBytesHandle bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
    // Rows carry no padding: width 32 gives a stride of 128 bytes.
    return vault::adopt_object(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                         static_cast<int>(image.width), static_cast<int>(image.height),
                                                         static_cast<int>(image.width) * 4));
}

}  // namespace tavra::shell
