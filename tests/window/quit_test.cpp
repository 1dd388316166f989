// The whole shell as the program runs it: run_shell returns, ending the program, when the user
// quits from the menu or closes the main window.
#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "app/startup/config.hpp"
#include "app/calls/dispatch.hpp"
#include "app/startup/shell.hpp"

namespace tavrelle {
namespace {

struct Ending {
    const char* group; // "app" or "win"
    const char* action;
    bool triggered = false;
};

WebKitWebView* find_view(GtkWidget* widget)
{
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        return WEBKIT_WEB_VIEW(widget);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (WebKitWebView* view = find_view(child)) {
            return view;
        }
    }
    return nullptr;
}

// Once the main window shows the loaded page, ends the application the way `data` says.
gboolean end_if_shown(gpointer data)
{
    auto& ending = *static_cast<Ending*>(data);
    if (ending.triggered) {
        return G_SOURCE_REMOVE;
    }
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        g_object_unref(window);
        WebKitWebView* view = find_view(GTK_WIDGET(window));
        if (!GTK_IS_APPLICATION_WINDOW(window) || view == nullptr ||
            webkit_web_view_is_loading(view) || webkit_web_view_get_uri(view) == nullptr) {
            continue;
        }
        GActionGroup* group = std::string(ending.group) == "app"
            ? G_ACTION_GROUP(gtk_window_get_application(window))
            : G_ACTION_GROUP(window);
        g_action_group_activate_action(group, ending.action, nullptr);
        ending.triggered = true;
        break;
    }
    return G_SOURCE_REMOVE;
}

// Looks for the shown page whenever a web view, whichever the run creates, finishes a load: once
// the view has dealt with the load, from an idle callback, so that the ending does not destroy
// the view in the middle of its own signal.
class EndWhenShown {
public:
    explicit EndWhenShown(Ending& ending)
        : signal_(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW))
        , hook_(g_signal_add_emission_hook(signal_, 0, finished, &ending, nullptr))
    {
    }
    EndWhenShown(const EndWhenShown&) = delete;
    EndWhenShown& operator=(const EndWhenShown&) = delete;
    ~EndWhenShown() { g_signal_remove_emission_hook(signal_, hook_); }

private:
    static gboolean finished(GSignalInvocationHint*, guint, const GValue* params, gpointer ending)
    {
        if (static_cast<WebKitLoadEvent>(g_value_get_enum(&params[1])) == WEBKIT_LOAD_FINISHED) {
            g_idle_add(end_if_shown, ending);
        }
        return TRUE; // stay installed
    }

    guint signal_;
    gulong hook_;
};

// Quits the application if a run has not ended by itself within `limit`, so that a window that
// never shows or an ending that ends nothing fails the test instead of hanging it until CTest
// gives up.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : source_(g_timeout_add_seconds(static_cast<guint>(limit.count()), quit, this))
    {
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog()
    {
        if (!fired_) {
            g_source_remove(source_);
        }
    }
    bool fired() const { return fired_; }

private:
    static gboolean quit(gpointer self)
    {
        static_cast<Watchdog*>(self)->fired_ = true;
        if (GApplication* application = g_application_get_default()) {
            g_application_quit(application);
        }
        return G_SOURCE_REMOVE;
    }

    guint source_;
    bool fired_ = false;
};

void destroy_windows()
{
    GListModel* toplevels = gtk_window_get_toplevels();
    while (g_list_model_get_n_items(toplevels) > 0) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, 0));
        gtk_window_destroy(window);
        g_object_unref(window);
    }
}

TEST(RunShell, EndsWithStatusZeroOnQuitOrCloseWindow)
{
    // Two runs of this fit well inside CTest's 120 s.
    constexpr auto run_limit = std::chrono::seconds(40);
    const AppConfig config = build_app_config(PageSource::Embedded).value();
    std::vector<Ending> endings{{"app", "quit"}, {"win", "close"}};
    // The view's signals exist once its class does, before the run creates the first view; a
    // static type's class stays once made.
    g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
    for (auto& ending : endings) {
        SCOPED_TRACE(ending.action);
        const EndWhenShown watcher(ending);
        const auto started = std::chrono::steady_clock::now();
        std::expected<int, std::string> status;
        {
            const Watchdog watchdog(run_limit);
            status = run_shell(config, dispatch);
            EXPECT_FALSE(watchdog.fired()) << "the run did not end in time; the watchdog quit it";
        }
        ASSERT_TRUE(status.has_value()) << status.error();
        EXPECT_EQ(*status, 0);
        EXPECT_TRUE(ending.triggered);
        EXPECT_LT(std::chrono::steady_clock::now() - started, run_limit);
        // Quitting leaves the window to the ending process; here the next run needs it gone.
        destroy_windows();
    }
}

} // namespace
} // namespace tavrelle
