#include "app/desktop/desktop_services.hpp"

#include <filesystem>

#include <gio/gio.h>

#include "app/desktop/autostart_entry.hpp"
#include "app/desktop/desktop_files.hpp"
#include "app/names/identity.hpp"
#include "app/shell/notification_gtk.hpp"
#include "app/shell/secret_store_gtk.hpp"
#include "app/shell/sync_health_gtk.hpp"
#include "base/link_target.hpp"
#include "base/os_error.hpp"

namespace tavrelle {
namespace {

// GLib's user config folder: $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path user_config_dir()
{
    return g_get_user_config_dir();
}

// The program that runs now, whether installed or in a build tree, so that the entry starts
// the same one.
std::expected<std::filesystem::path, std::string> running_executable()
{
    auto target = final_link_target("/proc/self/exe");
    if (!target) {
        return std::unexpected("找不到程序自身的路径: " + os_error_text(target.error()));
    }
    return *target;
}

} // namespace

DesktopServices desktop_services()
{
    return {
        .secrets = libsecret_store(),
        .settings =
            settings_file_at(user_config_dir() / std::string(identity::app_id) / "settings.json"),
        .login_start = autostart_entry_at(user_config_dir() / "autostart" / autostart_file_name(),
                                          running_executable),
        .notify = send_desktop_notice,
        .daemon_running =
            [](bool running) { set_daemon_running(g_application_get_default(), running); },
        .sync_reported =
            [](const SyncReport& report) {
                take_sync_report(g_application_get_default(), report);
            },
    };
}

} // namespace tavrelle
