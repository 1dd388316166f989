#include "app/shell/background_gtk.hpp"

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

// GTK calls this from C: no exception may leave it. The window is hidden before the notice is
// made, so a notice that cannot be made costs only the notice.
gboolean hide_while_syncing(GtkWindow* window)
{
    if (!daemon_running(G_APPLICATION(gtk_window_get_application(window)))) {
        return FALSE;
    }
    gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
    try {
        send_desktop_notice({.tag = "background",
                             .title = "配方仍在后台同步",
                             .body =
                                 "窗口已关闭，守护进程继续按时同步。再次打开桌面助手可回到窗口；"
                                 "在菜单中选择退出可停止同步。"});
    } catch (...) {
    }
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
