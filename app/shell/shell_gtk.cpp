#include "app/startup/shell.hpp"

#include "app/startup/launch_options.hpp"
#include "app/shell/glib_callback.hpp"
#include "app/shell/main_window_gtk.hpp"
#include "app/shell/notification_gtk.hpp"
#include "app/shell/status_item_gtk.hpp"

namespace tavrelle {
namespace {

// Every launch in the session ends up here, in the instance that runs: the first opens the
// window and puts up the tray icon, a later one raises the window instead of starting a second
// page with its own sync. Started in the background, the window stays hidden until it is known
// whether a tray hosts the icon, and shows where none does.
void open_or_raise_window(GtkApplication* application, const AppConfig& config,
                          const CommandHandler& handler, bool& window_failed)
{
    if (GtkWindow* window = main_window_of(application).window) {
        gtk_window_present(window);
        return;
    }
    // GLib calls this from C: no exception may leave it. A window that cannot be opened ends
    // the application, which then reports it as any other failure to start.
    try {
        const bool hidden = !shows_window_at_start(config.launch, true);
        open_main_window(application, config, handler, send_desktop_notice,
                         hidden ? WindowStart::Hidden : WindowStart::Shown);
        start_status_item(application, [application, hidden, &config](bool hosted) {
            if (hidden && shows_window_at_start(config.launch, hosted)) {
                show_main_window(application);
            }
        });
    } catch (...) {
        window_failed = true;
        g_application_quit(G_APPLICATION(application));
    }
}

} // namespace

std::expected<int, std::string> run_shell(const AppConfig& config, CommandHandler handler)
{
    auto application = create_application(config, Instances::OnePerSession);
    if (!application) {
        return std::unexpected(application.error());
    }
    if (g_application_get_is_remote(G_APPLICATION(application->get())) &&
        !raises_running_instance(config.launch)) {
        return 0;
    }
    bool window_failed = false;
    connect_signal(application->get(), "activate",
                   [&config, handler, &window_failed](GtkApplication* activated) {
                       open_or_raise_window(activated, config, handler, window_failed);
                   });
    const int status = g_application_run(G_APPLICATION(application->get()), 0, nullptr);
    if (window_failed) {
        return std::unexpected(std::string("cannot open the main window"));
    }
    return status;
}

} // namespace tavrelle
