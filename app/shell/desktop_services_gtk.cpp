/*
 * Builds the table of services through which the application reaches the desktop: keyring,
 * settings, autostart, notices and log. The file locations are worked out once, when the table is
 * built. The entries that report on the daemon look up the default GApplication at each call
 * instead, so the table holds no pointer to it.
 */
#include "app/desktop/desktop_services.hpp"

#include <gio/gio.h>

#include "app/desktop/desktop_files.hpp"
#include "app/journal/journal_files.hpp"
#include "app/shell/notification_gtk.hpp"
#include "app/shell/restart_cap_gtk.hpp"
#include "app/shell/secret_store_gtk.hpp"
#include "app/shell/sync_health_gtk.hpp"

namespace tavrelle {

DesktopServices desktop_services()
{
    // GLib's user config folder: $XDG_CONFIG_HOME, else ~/.config.
    const auto files = desktop_file_locations(g_get_user_config_dir());
    // Designated initialisers must follow the order in which DesktopServices declares its members.
    return {
        .secrets = libsecret_store(),
        .settings = settings_file_at(files.settings),
        .login_start = autostart_entry_at(files.autostart_entry, running_executable),
        .notify = send_desktop_notice,
        .daemon_running =
            [](bool running) { set_daemon_running(g_application_get_default(), running); },
        // GLib's user state folder: $XDG_STATE_HOME, else ~/.local/state.
        .log = kept_log_at(journal_folder(g_get_user_state_dir())),
        .sync_reported =
            [](const SyncReport& report) { take_sync_report(g_application_get_default(), report); },
        .daemon_started_by_hand = [] { page_started_by_hand(g_application_get_default()); },
    };
}

} // namespace tavrelle
