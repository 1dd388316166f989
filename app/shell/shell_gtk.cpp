#include "app/shell.hpp"

#include "app/shell/main_window_gtk.hpp"

namespace tavrelle {
namespace {

struct Launch {
    const AppConfig* config;
    CommandHandler handler;
};

// Every launch in the session ends up here, in the instance that runs: the first opens the
// window, a later one raises it instead of starting a second page with its own sync.
void open_or_raise_window(GtkApplication* application, gpointer data)
{
    if (GtkWindow* window = gtk_application_get_active_window(application)) {
        gtk_window_present(window);
        return;
    }
    const auto& launch = *static_cast<const Launch*>(data);
    open_main_window(application, *launch.config, launch.handler);
}

} // namespace

std::expected<int, std::string> run_shell(const AppConfig& config, CommandHandler handler)
{
    auto application = create_application(config, Instances::OnePerSession);
    if (!application) {
        return std::unexpected(application.error());
    }
    Launch launch{&config, handler};
    g_signal_connect(application->get(), "activate", G_CALLBACK(open_or_raise_window), &launch);
    return g_application_run(G_APPLICATION(application->get()), 0, nullptr);
}

} // namespace tavrelle
