#include "app/shell/main_window_gtk.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/hosting/navigation.hpp"
#include "app/hosting/page_memory.hpp"
#include "app/hosting/page_restart.hpp"
#include "app/shell/bridge_message_gtk.hpp"
#include "app/shell/glib_callback.hpp"
#include "app/shell/memory_watch_gtk.hpp"
#include "app/shell/menu_gtk.hpp"
#include "app/shell/page_focus_gtk.hpp"
#include "app/shell/page_server_gtk.hpp"
#include "app/shell/proxy_choice_gtk.hpp"
#include "app/shell/recovery_triggers_gtk.hpp"
#include "app/shell/renderer_gtk.hpp"
#include "app/shell/restart_cap_gtk.hpp"
#include "app/shell/session_environment_gtk.hpp"
#include "app/shell/sync_health_gtk.hpp"
#include "app/shell/translations_dir_gtk.hpp"
#include "app/shell/window_icon_gtk.hpp"

namespace tavrelle {
namespace {

// Marks the main window among the application's windows (an About dialog may be one too) and
// holds its page view.
constexpr const char* page_view_key = "tavrelle-page-view";

// Puts WebKit's policy question to the window's policy (judge_page_request).
PageVerdict judge(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                  const AppConfig& config)
{
    PageRequest request = PageRequest::Response;
    std::optional<std::string_view> uri;
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        request = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? PageRequest::NewWindow
                                                                        : PageRequest::Navigation;
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (const char* address =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))) {
            uri = address;
        }
    }
    return judge_page_request(request, uri, config.page_origin);
}

// Carries out the policy's verdict. WebKit calls this from C: no exception may leave it;
// undecided means refused.
gboolean keep_page_origin(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          const AppConfig& config)
{
    PageVerdict verdict = PageVerdict::Ignore;
    try {
        verdict = judge(decision, type, config);
    } catch (...) {
        verdict = PageVerdict::Ignore;
    }
    if (verdict == PageVerdict::Ignore) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// A page whose web process has gone shows its last picture and answers nothing: load it again,
// in a new web process, saying why, and as the application's RestartCap says. WebKit calls this
// from C: no exception may leave it.
void restart_page(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                  const AppConfig& config, GApplication* application, const NoticeSender& notify)
{
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        return; // ended on purpose, by whoever holds the view
    }
    // The memory watch ends the process with a signal, which the engine reports as a crash.
    const bool watch_ended = take_memory_end(view);
    const PageEnd why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT || watch_ended
        ? PageEnd::exceeded_memory_limit
        : PageEnd::crashed;
    try {
        const PageRestart restart =
            next_page_load(page_restart_cap(application), config.start_url, why);
        webkit_web_view_load_uri(view, restart.url.c_str());
        if (restart.notice) {
            notify(*restart.notice);
        }
    } catch (...) {
        webkit_web_view_reload(view);
    }
}

// The engine's form of page_memory_limit.
using MemoryPressureSettingsPtr =
    GHandle<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>;

MemoryPressureSettingsPtr page_memory_settings()
{
    MemoryPressureSettingsPtr settings(webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_memory_limit(settings.get(), page_memory_limit.limit_mib);
    webkit_memory_pressure_settings_set_kill_threshold(settings.get(),
                                                       page_memory_limit.kill_threshold);
    // The conservative share first: each must stay below the strict one.
    webkit_memory_pressure_settings_set_conservative_threshold(
        settings.get(), page_memory_limit.conservative_threshold);
    webkit_memory_pressure_settings_set_strict_threshold(settings.get(),
                                                         page_memory_limit.strict_threshold);
    webkit_memory_pressure_settings_set_poll_interval(settings.get(),
                                                      page_memory_limit.poll_seconds);
    return settings;
}

WebKitWebView* create_page_view(GApplication* application, const AppConfig& config,
                                CommandHandler handler, NoticeSender notify)
{
    const auto memory = page_memory_settings();
    const auto context = adopt(WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory.get(), nullptr)));
    if (config.page_source == PageSource::Embedded) {
        register_page_scheme(context.get(), config);
    }
    const auto content = adopt(webkit_user_content_manager_new());
    install_bridge(content.get(), config, handler);
    const auto settings = adopt(webkit_settings_new());
    webkit_settings_set_enable_javascript(settings.get(), config.window.page_scripts);
    // The page has nothing to composite: no animation, no 3-D transform, no WebGL, no video.
    // Painting it without accelerated compositing spares the GL set-up of the web process,
    // which on a display without hardware GL costs more start time and memory than anything
    // else in the window.
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The network process holds what it has read of a reply until the page takes it, and reads
    // on for a while after the page gave up: an endless cloud answer swelled it past a gigabyte.
    // The same limit ends it instead; the engine starts a new one for the next request.
    webkit_network_session_set_memory_pressure_settings(memory.get());
    // The page keeps nothing in web storage, so the view needs no data on disk.
    const auto session = adopt(webkit_network_session_new_ephemeral());
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", content.get(),
        "settings", settings.get(), "network-session", session.get(), nullptr));
    connect_signal(
        view, "decide-policy",
        [&config](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
            return keep_page_origin(decision, type, config);
        });
    connect_signal(view, "web-process-terminated",
                   [&config, application, notify = std::move(notify)](
                       WebKitWebView* ended, WebKitWebProcessTerminationReason reason) {
                       restart_page(ended, reason, config, application, notify);
                   });
    watch_page_memory(view);
    return view;
}

// The window's default size is that of its content, menu bar included; the page gets the
// configured inner size.
void size_for_page(GtkWindow* window, GtkWidget* menu_bar, const WindowConfig& settings)
{
    int minimum = 0;
    int natural = 0;
    gtk_widget_measure(menu_bar, GTK_ORIENTATION_VERTICAL, settings.inner_width, &minimum, &natural,
                       nullptr, nullptr);
    gtk_window_set_default_size(window, settings.inner_width, settings.inner_height + natural);
}

} // namespace

std::expected<GObjectPtr<GtkApplication>, std::string> create_application(const AppConfig& config,
                                                                          Instances instances)
{
    choose_gtk_renderer();
    leave_loopback_out_of_environment_proxy();
    forget_unreachable_session_bus();
    quiet_missing_session_bus();
    bind_translations(config.identity.package_name, own_translations_dir());
    const std::string id(config.identity.bundle_identifier);
    // X11 window managers and docks match a window to its desktop entry and icon by WM_CLASS,
    // which GTK takes from the program name: make it the application id, as the Wayland app id
    // already is, instead of whatever name the executable was started under. It must be set
    // before the display opens.
    g_set_prgname(id.c_str());
    if (!gtk_init_check()) {
        return std::unexpected(std::string("cannot open a display"));
    }
    register_window_icon();
    const GApplicationFlags flags = instances == Instances::OnePerSession
        ? G_APPLICATION_DEFAULT_FLAGS
        : G_APPLICATION_NON_UNIQUE;
    auto application = adopt(gtk_application_new(id.c_str(), flags));
    GErrorPtr error;
    if (!g_application_register(G_APPLICATION(application.get()), nullptr, OutError(error))) {
        return std::unexpected(std::string(error ? error->message : "cannot register"));
    }
    // A remote instance only passes its activation on; the running one has the actions.
    if (!g_application_get_is_remote(G_APPLICATION(application.get()))) {
        install_application_actions(application.get(), config);
    }
    return application;
}

MainWindow open_main_window(GtkApplication* application, const AppConfig& config,
                            CommandHandler handler, NoticeSender notify, WindowStart start)
{
    const WindowConfig& settings = config.window;
    WebKitWebView* view =
        create_page_view(G_APPLICATION(application), config, handler, std::move(notify));
    watch_recovery_triggers(view);
    // The page may send its token to a cloud on this machine as soon as it runs, so it loads
    // once its requests know which proxy they take; the system is asked while the window is
    // built. Should the window be gone by then, so is the view, and nothing loads.
    choose_page_proxy(webkit_web_view_get_network_session(view),
                      [page = std::make_shared<GWeakPtr<WebKitWebView>>(view),
                       uri = std::string(config.start_url)] {
                          if (const auto alive = page->get()) {
                              webkit_web_view_load_uri(alive.get(), uri.c_str());
                          }
                      });
    gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);

    const auto menu = build_menu_bar();
    GtkWidget* menu_bar = gtk_popover_menu_bar_new_from_model(G_MENU_MODEL(menu.get()));
    GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(layout), menu_bar);
    gtk_box_append(GTK_BOX(layout), GTK_WIDGET(view));

    GtkWidget* window = gtk_application_window_new(application);
    auto* gtk_window = GTK_WINDOW(window);
    g_object_set_data(G_OBJECT(window), page_view_key, view);
    gtk_widget_set_name(window, std::string(settings.label).c_str());
    gtk_window_set_title(gtk_window, std::string(settings.title).c_str());
    gtk_window_set_icon_name(gtk_window, std::string(config.window_icon_name).c_str());
    gtk_window_set_resizable(gtk_window, settings.resizable);
    gtk_window_set_decorated(gtk_window, settings.decorations);
    gtk_window_set_child(gtk_window, layout);
    install_window_actions(GTK_APPLICATION_WINDOW(window), view);
    return_keyboard_to_page(gtk_window, view);
    keep_syncing_when_closed(gtk_window);
    size_for_page(gtk_window, menu_bar, settings);
    if (settings.maximized) {
        gtk_window_maximize(gtk_window);
    }
    if (settings.fullscreen) {
        gtk_window_fullscreen(gtk_window);
    }

    if (settings.focused) {
        // Typing goes to the page from the start, not to the menu bar or whatever comes first.
        gtk_window_set_focus(gtk_window, GTK_WIDGET(view));
    }
    const bool shown = settings.visible && start == WindowStart::Shown;
    if (shown && settings.focused) {
        gtk_window_present(gtk_window); // also asks the system to make the window active
    } else if (shown) {
        gtk_widget_set_visible(window, TRUE);
    }
    return {gtk_window, view};
}

MainWindow main_window_of(GtkApplication* application)
{
    for (GList* item = gtk_application_get_windows(application); item != nullptr;
         item = item->next) {
        if (void* view = g_object_get_data(G_OBJECT(item->data), page_view_key)) {
            return {GTK_WINDOW(item->data), WEBKIT_WEB_VIEW(view)};
        }
    }
    return {nullptr, nullptr};
}

void show_main_window(GtkApplication* application)
{
    if (GtkWindow* window = main_window_of(application).window) {
        gtk_window_present(window);
    }
}

void hide_main_window(GtkApplication* application)
{
    if (GtkWindow* window = main_window_of(application).window) {
        gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
    }
}

} // namespace tavrelle
