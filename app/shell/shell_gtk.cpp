#include "app/shell.hpp"

#include "app/shell/main_window_gtk.hpp"

namespace tavrelle {
namespace {

struct Launch {
    const AppConfig* config;
    CommandHandler handler;
};

void open_window(GtkApplication* application, gpointer data)
{
    const auto& launch = *static_cast<const Launch*>(data);
    open_main_window(application, *launch.config, launch.handler);
}

} // namespace

std::expected<int, std::string> run_shell(const AppConfig& config, CommandHandler handler)
{
    auto application = create_application(config);
    if (!application) {
        return std::unexpected(application.error());
    }
    Launch launch{&config, handler};
    g_signal_connect(application->get(), "activate", G_CALLBACK(open_window), &launch);
    return g_application_run(G_APPLICATION(application->get()), 0, nullptr);
}

} // namespace tavrelle
