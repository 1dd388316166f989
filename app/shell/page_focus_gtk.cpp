#include "app/shell/page_focus_gtk.hpp"

#include "app/shell/glib_callback.hpp"

namespace tavrelle {
namespace {

gboolean on_key(GtkEventControllerKey* controller, guint keyval, GdkModifierType state,
                GtkWidget* view)
{
    GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (focus != nullptr && (focus == view || gtk_widget_is_ancestor(focus, view))) {
        return FALSE; // the page has the keyboard and decides itself
    }
    const auto others = static_cast<GdkModifierType>(
        state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK));
    if (others != 0) {
        return FALSE;
    }
    // WebKit's view takes no direction on entry: the page's own next Tab then starts the cycle.
    switch (keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_F6:
    case GDK_KEY_Escape:
        return gtk_widget_grab_focus(view);
    default:
        return FALSE;
    }
}

} // namespace

void return_keyboard_to_page(GtkWindow* window, WebKitWebView* view)
{
    GtkEventController* keys = gtk_event_controller_key_new();
    // Before the menu bar sees the key, so that Tab does not move on among its items.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    connect_signal(
        keys, "key-pressed",
        [view](GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state) {
            return on_key(controller, keyval, state, GTK_WIDGET(view));
        });
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

} // namespace tavrelle
