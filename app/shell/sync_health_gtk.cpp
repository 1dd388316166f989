/*
 * Ties the sync's health to the application and the window. One SyncHealth hangs on the
 * GApplication, made on demand; reports and daemon changes from the page go into it first, and the
 * tray icon is then redrawn from it. Closing the window asks the same object whether to hide
 * instead.
 */
#include "app/shell/sync_health_gtk.hpp"

#include <chrono>

#include "app/shell/glib_callback.hpp"
#include "app/shell/notice_texts_gtk.hpp"
#include "app/shell/notification_gtk.hpp"
#include "app/shell/status_item_gtk.hpp"

namespace tavrelle {
namespace {

constexpr const char* health_key = "tavrelle-sync-health";

// The window is hidden before the notice is made, so a notice that cannot be made costs only the
// notice.
gboolean hide_while_syncing(GtkWindow* window)
{
    GtkApplication* application = gtk_window_get_application(window);
    if (application == nullptr) {
        // FALSE lets GTK go on and close the window; the TRUE at the end stops it. Failures before
        // the window is hidden thus lead to an ordinary close.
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

SyncHealth& application_health(GApplication* application)
{
    if (auto* health =
            static_cast<SyncHealth*>(g_object_get_data(G_OBJECT(application), health_key))) {
        return *health;
    }
    // First needed once the application runs, when GTK has set the locale and the catalogue is
    // bound.
    auto* health = new SyncHealth(notice_texts());
    // The application owns the object from here on, so the reference returned must not outlive it.
    g_object_set_data_full(G_OBJECT(application), health_key, health,
                           [](gpointer data) { delete static_cast<SyncHealth*>(data); });
    return *health;
}

void set_daemon_running(GApplication* application, bool running)
{
    if (application == nullptr) {
        return;
    }
    application_health(application).set_daemon_running(running);
    // Must follow the change above, since the tray reads the health anew.
    refresh_status_item(application);
}

void take_sync_report(GApplication* application, const SyncReport& report)
{
    if (application == nullptr) {
        return;
    }
    // The report is recorded even if no notice comes of it.
    const auto notice =
        application_health(application).report(report, std::chrono::system_clock::now());
    if (notice) {
        send_desktop_notice(*notice);
    }
    refresh_status_item(application);
}

void keep_syncing_when_closed(GtkWindow* window)
{
    connect_signal(window, "close-request",
                   [](GtkWindow* closing) { return hide_while_syncing(closing); });
}

} // namespace tavrelle
