#include "app/shell/sync_health_gtk.hpp"

#include <chrono>

#include "app/shell/notice_texts_gtk.hpp"
#include "app/shell/notification_gtk.hpp"
#include "app/shell/status_item_gtk.hpp"

namespace tavrelle {
namespace {

constexpr const char* health_key = "tavrelle-sync-health";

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
    refresh_status_item(application);
}

void take_sync_report(GApplication* application, const SyncReport& report)
{
    if (application == nullptr) {
        return;
    }
    const auto notice =
        application_health(application).report(report, std::chrono::system_clock::now());
    if (notice) {
        send_desktop_notice(*notice);
    }
    refresh_status_item(application);
}

} // namespace tavrelle
