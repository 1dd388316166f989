#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tavrelle {

// Keeps the keyboard cycle coming back to the page. Tabbing past the page's last control moves
// the focus out of the web view, to no widget (the menu bar's items take no Tab focus), and
// nothing in the window offers it back: from there, or from the menu bar after F10,
// Tab enters the page at its first control, Shift+Tab at its last, and F6 or Escape return to
// the page where it was. Open menus keep their own keys.
void return_keyboard_to_page(GtkWindow* window, WebKitWebView* view);

} // namespace tavrelle
