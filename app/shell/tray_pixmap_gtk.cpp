/*
 * Describes the application's compiled-in icon to the tray in two forms, a theme name and raw
 * pixels. The name is set only if a fresh icon theme finds it; the pixels come from the resource
 * that the first function loads.
 */
#include "app/shell/tray_pixmap_gtk.hpp"

#include <span>
#include <string>

#include <gtk/gtk.h>

#include "app/names/identity.hpp"
#include "app/shell/window_icon_gtk.hpp"

namespace tavrelle {

GObjectPtr<GdkPixbuf> application_icon_pixbuf()
{
    register_window_icon();
    return adopt(gdk_pixbuf_new_from_resource(TAVRELLE_WINDOW_ICON_RESOURCE, nullptr));
}

TrayIcon application_tray_icon()
{
    TrayIcon icon;
    // A theme of its own, without the application's resources that GTK adds to the display's.
    const auto theme = adopt(gtk_icon_theme_new());
    const std::string name(identity::app_id);
    if (gtk_icon_theme_has_icon(theme.get(), name.c_str())) {
        icon.name = name;
    }
    // A null pixbuf leaves the pixmap as TrayIcon initialises it, so the result may carry a name
    // alone.
    if (const auto pixbuf = application_icon_pixbuf()) {
        GdkPixbuf* image = pixbuf.get();
        // The span borrows the pixbuf's memory, so it must not outlive this block.
        const std::span<const std::uint8_t> bytes(gdk_pixbuf_read_pixels(image),
                                                  gdk_pixbuf_get_byte_length(image));
        // Eight bits a channel is all gdk-pixbuf makes.
        icon.pixmap =
            pixmap_from_rgba({.bytes = bytes,
                              .width = gdk_pixbuf_get_width(image),
                              .height = gdk_pixbuf_get_height(image),
                              .stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(image)),
                              .has_alpha = gdk_pixbuf_get_has_alpha(image) != FALSE});
    }
    return icon;
}

} // namespace tavrelle
