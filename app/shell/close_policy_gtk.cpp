#include "app/shell/close_policy_gtk.hpp"

#include "app/desktop/close_policy.hpp"
#include "app/shell/glib_callback.hpp"
#include "app/shell/notification_gtk.hpp"

namespace tavrelle {
namespace {

constexpr const char* running_key = "tavrelle-daemon-running";

bool daemon_running(GApplication* application)
{
    return application != nullptr &&
        g_object_get_data(G_OBJECT(application), running_key) != nullptr;
}

// The window is hidden before the notice is made, so a notice that cannot be made costs only the
// notice.
gboolean hide_while_syncing(GtkWindow* window)
{
    const bool running = daemon_running(G_APPLICATION(gtk_window_get_application(window)));
    if (close_action(running) == CloseAction::end) {
        return FALSE;
    }
    gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
    send_desktop_notice(background_notice());
    return TRUE;
}

} // namespace

void set_daemon_running(GApplication* application, bool running)
{
    if (application != nullptr) {
        g_object_set_data(G_OBJECT(application), running_key,
                          running ? GINT_TO_POINTER(1) : nullptr);
    }
}

void keep_syncing_when_closed(GtkWindow* window)
{
    connect_signal(window, "close-request",
                   [](GtkWindow* closing) { return hide_while_syncing(closing); });
}

} // namespace tavrelle
