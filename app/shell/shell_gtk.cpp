#include "app/startup/shell.hpp"

#include "app/shell/glib_callback.hpp"
#include "app/shell/main_window_gtk.hpp"
#include "app/shell/notification_gtk.hpp"

namespace tavrelle {
namespace {

// Every launch in the session ends up here, in the instance that runs: the first opens the
// window, a later one raises it instead of starting a second page with its own sync.
void open_or_raise_window(GtkApplication* application, const AppConfig& config,
                          const CommandHandler& handler, bool& window_failed)
{
    if (GtkWindow* window = gtk_application_get_active_window(application)) {
        gtk_window_present(window);
        return;
    }
    // GLib calls this from C: no exception may leave it. A window that cannot be opened ends
    // the application, which then reports it as any other failure to start.
    try {
        open_main_window(application, config, handler, send_desktop_notice);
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
