// The yardstick for the application's start-up and memory figures: the least a program needs
// to show the same page bytes in a WebKitGTK 6.0 window of the same size under the same
// tavrelle://app origin. No bridge, no commands, no menu, no icon, no content policy.
// With --light-rendering it draws the way the application does (GTK's cairo renderer, no
// accelerated compositing in WebKit), so that the application is also weighed against a bare
// window given the same rendering choices, not only against WebKit's defaults.
#include <expected>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "app/hosting/resources.hpp"
#include "app/shell/glib_ptr.hpp"

namespace {

using tavrelle::adopt;

void fail_request(WebKitURISchemeRequest* request)
{
    tavrelle::GErrorPtr error(
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page"));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer)
{
    const tavrelle::PageResource* resource = tavrelle::find_page_resource(
        tavrelle::embedded_page_resources(), webkit_uri_scheme_request_get_path(request));
    if (resource == nullptr) {
        fail_request(request);
        return;
    }
    const auto body = tavrelle::inflate_resource(*resource);
    if (!body) {
        fail_request(request);
        return;
    }
    const auto length = static_cast<gint64>(body->size());
    const tavrelle::GBytesPtr bytes(g_bytes_new(body->data(), body->size()));
    const auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    const std::string mime(resource->mime_type);
    webkit_uri_scheme_request_finish(request, stream.get(), length, mime.c_str());
}

void open_window(GtkApplication* application, gpointer light_rendering)
{
    const auto context = adopt(webkit_web_context_new());
    webkit_web_context_register_uri_scheme(context.get(), "tavrelle", serve_page_file, nullptr,
                                           nullptr);
    // Needed for the page's module script to load from this scheme at all.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, "tavrelle");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tavrelle");

    const auto settings = adopt(webkit_settings_new());
    if (light_rendering != nullptr) {
        webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    const auto session = adopt(webkit_network_session_new_ephemeral());
    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "settings",
                                     settings.get(), "network-session", session.get(), nullptr));

    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_default_size(GTK_WINDOW(window), 920, 640);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, "tavrelle://app/index.html");
    gtk_window_present(GTK_WINDOW(window));
}

} // namespace

int main(int argc, char** argv)
{
    const bool light_rendering = argc > 1 && std::string_view(argv[1]) == "--light-rendering";
    if (light_rendering) {
        g_setenv("GSK_RENDERER", "cairo", FALSE);
    }
    const auto application =
        adopt(gtk_application_new("cn.tavrelle.bench.bare", G_APPLICATION_NON_UNIQUE));
    static int light = 1;
    g_signal_connect(application.get(), "activate", G_CALLBACK(open_window),
                     light_rendering ? &light : nullptr);
    return g_application_run(G_APPLICATION(application.get()), 0, nullptr);
}
