#pragma once

#include <cstdint>
#include <vector>

#include <gtk/gtk.h>

#include "app/shell/glib_ptr.hpp"

namespace tavrelle::testing {

// An image as plain bytes: B, G, R, A a pixel, rows tightly packed; the order in which
// gdk_texture_download hands out a texture's pixels on this machine.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
};

// The pixels of `widget` as they are on the screen (X11): what the user sees, drawn by whatever
// path the window uses, rather than an off-screen rendering. Empty when they cannot be read.
Pixels grab_widget(GtkWidget* widget);

// `texture`'s pixels, and a texture of `pixels` (to save as PNG).
Pixels download(GdkTexture* texture);
GObjectPtr<GdkTexture> to_texture(const Pixels& pixels);

} // namespace tavrelle::testing
