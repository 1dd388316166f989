#include "app/shell.hpp"

#include "app/shell/glib_callback.hpp"
#include "app/shell/main_window_gtk.hpp"

namespace tavrelle {
namespace {

// Every launch in the session ends up here, in the instance that runs: the first opens the
// window, a later one raises it instead of starting a second page with its own sync.
void open_or_raise_window(GtkApplication* application, const AppConfig& config,
                          const CommandHandler& handler)
{
    if (GtkWindow* window = gtk_application_get_active_window(application)) {
        gtk_window_present(window);
        return;
    }
    open_main_window(application, config, handler);
}

} // namespace

std::expected<int, std::string> run_shell(const AppConfig& config, CommandHandler handler)
{
    auto application = create_application(config, Instances::OnePerSession);
    if (!application) {
        return std::unexpected(application.error());
    }
    connect_signal(application->get(), "activate",
                   [&config, handler](GtkApplication* activated) {
                       open_or_raise_window(activated, config, handler);
                   });
    return g_application_run(G_APPLICATION(application->get()), 0, nullptr);
}

} // namespace tavrelle
