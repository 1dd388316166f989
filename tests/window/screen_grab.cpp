/*
 * Reads a widget's pixels back from the X server into plain bytes, and converts such bytes to and
 * from GDK textures. The functions share one layout, four bytes a pixel and rows without padding,
 * so a grab and a downloaded texture can be compared byte for byte.
 */
#include "tests/window/screen_grab.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

namespace tavrelle::testing {

Pixels grab_widget(GtkWidget* view)
{
    GtkNative* native = gtk_widget_get_native(view);
    double surface_x = 0;
    double surface_y = 0;
    // Two offsets add up to the view's place in the X window: the native widget's within its
    // surface, and the view's within the native widget. With 14 and 10 the grab starts at 24.
    gtk_native_get_surface_transform(native, &surface_x, &surface_y);
    graphene_point_t origin;
    const graphene_point_t zero = GRAPHENE_POINT_INIT(0, 0);
    if (!gtk_widget_compute_point(view, GTK_WIDGET(native), &zero, &origin)) {
        return {};
    }
    Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(view));
    const Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(native));
    Pixels pixels{gtk_widget_get_width(view), gtk_widget_get_height(view), {}};
    XImage* image =
        XGetImage(display, xid, static_cast<int>(surface_x + origin.x),
                  static_cast<int>(surface_y + origin.y), static_cast<unsigned>(pixels.width),
                  static_cast<unsigned>(pixels.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    pixels.bytes.reserve(static_cast<std::size_t>(pixels.width) * 4 *
                         static_cast<std::size_t>(pixels.height));
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            // XGetPixel hides the image's own byte order and row padding. A pixel of 0x112233 is
            // stored as 33 22 11 ff, opaque whatever its top byte held.
            const unsigned long pixel = XGetPixel(image, x, y);
            // In the byte order of gdk_texture_download, which reads the reference.
            pixels.bytes.push_back(static_cast<std::uint8_t>(pixel & 0xff));
            pixels.bytes.push_back(static_cast<std::uint8_t>((pixel >> 8) & 0xff));
            pixels.bytes.push_back(static_cast<std::uint8_t>((pixel >> 16) & 0xff));
            pixels.bytes.push_back(0xff);
        }
    }
    XDestroyImage(image);
    return pixels;
}

GObjectPtr<GdkTexture> to_texture(const Pixels& pixels)
{
    // g_bytes_new copies, so the texture does not depend on the lifetime of `pixels`.
    const GBytesPtr bytes(g_bytes_new(pixels.bytes.data(), pixels.bytes.size()));
    return adopt(gdk_memory_texture_new(pixels.width, pixels.height, GDK_MEMORY_DEFAULT,
                                        bytes.get(), static_cast<gsize>(pixels.width) * 4));
}

Pixels download(GdkTexture* texture)
{
    Pixels pixels{gdk_texture_get_width(texture), gdk_texture_get_height(texture), {}};
    const auto stride = static_cast<gsize>(pixels.width) * 4;
    // Sized, not just reserved, because the download writes through the raw pointer: 3 by 2 pixels
    // need 12 * 2 = 24 bytes.
    pixels.bytes.resize(stride * static_cast<gsize>(pixels.height));
    gdk_texture_download(texture, pixels.bytes.data(), stride);
    return pixels;
}

} // namespace tavrelle::testing
