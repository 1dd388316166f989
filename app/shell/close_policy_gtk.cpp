#include "app/shell/close_policy_gtk.hpp"

#include "app/shell/glib_callback.hpp"
#include "app/shell/notification_gtk.hpp"
#include "app/shell/status_item_gtk.hpp"
#include "app/shell/sync_health_gtk.hpp"

namespace tavrelle {
namespace {

// The window is hidden before the notice is made, so a notice that cannot be made costs only the
// notice.
gboolean hide_while_syncing(GtkWindow* window)
{
    GtkApplication* application = gtk_window_get_application(window);
    if (application == nullptr) {
        return FALSE;
    }
    CloseVerdict verdict;
    try {
        verdict = application_health(G_APPLICATION(application))
                      .window_closed(status_item_hosted(G_APPLICATION(application)));
    } catch (...) {
        return FALSE;
    }
    if (!verdict.hide) {
        return FALSE;
    }
    gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
    try {
        if (verdict.notice) {
            send_desktop_notice(*verdict.notice);
        }
    } catch (...) {
    }
    return TRUE;
}

} // namespace

void keep_syncing_when_closed(GtkWindow* window)
{
    connect_signal(window, "close-request",
                   [](GtkWindow* closing) { return hide_while_syncing(closing); });
}

} // namespace tavrelle
