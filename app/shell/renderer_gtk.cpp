#include "app/shell/renderer_gtk.hpp"

#include <glib.h>

namespace tavrelle {

void choose_gtk_renderer()
{
    // GTK 4 picks its renderer once, from GSK_RENDERER, when it draws the first window; it
    // offers no call to choose it. Setting the variable only when it is unset leaves the last
    // word to the user.
    g_setenv("GSK_RENDERER", "cairo", FALSE);
}

} // namespace tavrelle
