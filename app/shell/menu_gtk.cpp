/*
 * Gives the application and its window their named actions, and builds the menu bar whose items
 * trigger them. Menu items and accelerators hold nothing but names such as "win.copy"; GTK looks
 * for "app." names in the application and "win." names in the window. A name must therefore be
 * spelled alike in the accelerator table, the menu and the install functions. Handlers get their
 * target as a pointer they do not own, and the editing actions share one handler that finds its
 * WebKit command in a table.
 */
#include "app/shell/menu_gtk.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tavrelle {
namespace {

// What the application's actions work on. Both pointers are borrowed, so the configuration must
// live as long as an action can run.
struct ApplicationActions {
    GtkApplication* application;
    const AppConfig* config;
};

struct Accelerator {
    const char* action;
    std::array<const char*, 2> keys; // null-terminated
};

// The window's actions stand here as well, since GTK keeps accelerators per application, under the
// prefixed name. An action without a row, such as "win.zoom", has no key.
constexpr std::array<Accelerator, 10> accelerators{{
    {"app.quit", {"<Primary>q", nullptr}},
    {"win.close", {"<Primary>w", nullptr}},
    {"win.minimize", {"<Primary>m", nullptr}},
    {"win.fullscreen", {"F11", nullptr}},
    {"win.undo", {"<Primary>z", nullptr}},
    {"win.redo", {"<Primary><Shift>z", nullptr}},
    {"win.cut", {"<Primary>x", nullptr}},
    {"win.copy", {"<Primary>c", nullptr}},
    {"win.paste", {"<Primary>v", nullptr}},
    {"win.select-all", {"<Primary>a", nullptr}},
}};

// Window action name -> WebKit editing command, so the menu edits whatever field has focus.
constexpr std::array<std::pair<std::string_view, const char*>, 6> editing_commands{{
    {"undo", WEBKIT_EDITING_COMMAND_UNDO},
    {"redo", WEBKIT_EDITING_COMMAND_REDO},
    {"cut", WEBKIT_EDITING_COMMAND_CUT},
    {"copy", WEBKIT_EDITING_COMMAND_COPY},
    {"paste", WEBKIT_EDITING_COMMAND_PASTE},
    {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
}};

void open_about_dialog(const ApplicationActions& actions)
{
    const Identity& identity = actions.config->identity;
    const std::string name(identity.product_name);
    const std::string version(identity.version_text);
    const std::string icon(actions.config->window_icon_name);
    std::vector<std::string> authors(identity.authors.begin(), identity.authors.end());
    // These pointers reach into the strings of `authors`, which must stay unchanged until the
    // dialog call has read them.
    std::vector<const char*> author_list;
    for (const auto& author : authors) {
        author_list.push_back(author.c_str());
    }
    // GTK reads the list up to a null: two authors make three entries.
    author_list.push_back(nullptr);
    gtk_show_about_dialog(gtk_application_get_active_window(actions.application), "program-name",
                          name.c_str(), "version", version.c_str(), "logo-icon-name", icon.c_str(),
                          "authors", author_list.data(), nullptr);
}

// GLib calls actions from C: no exception may leave one. Without memory for its texts the About
// dialog stays shut; nothing else is at stake.
void show_about(GSimpleAction*, GVariant*, gpointer data)
{
    try {
        open_about_dialog(*static_cast<const ApplicationActions*>(data));
    } catch (...) {
        return;
    }
}

// Leaves the main loop at once, whatever windows are open; unlike close_window(), it does not ask
// them first.
void quit(GSimpleAction*, GVariant*, gpointer data)
{
    g_application_quit(G_APPLICATION(static_cast<ApplicationActions*>(data)->application));
}

// Acts like the title bar's close button: the window's "close-request" handlers run first and may
// keep it open.
void close_window(GSimpleAction*, GVariant*, gpointer window)
{
    gtk_window_close(GTK_WINDOW(window));
}

void minimize_window(GSimpleAction*, GVariant*, gpointer window)
{
    gtk_window_minimize(GTK_WINDOW(window));
}

void zoom_window(GSimpleAction*, GVariant*, gpointer window)
{
    // Asks the window for its state instead of keeping a flag, because the user can also maximize
    // it through the desktop.
    if (gtk_window_is_maximized(GTK_WINDOW(window))) {
        gtk_window_unmaximize(GTK_WINDOW(window));
    } else {
        gtk_window_maximize(GTK_WINDOW(window));
    }
}

void toggle_fullscreen(GSimpleAction*, GVariant*, gpointer window)
{
    if (gtk_window_is_fullscreen(GTK_WINDOW(window))) {
        gtk_window_unfullscreen(GTK_WINDOW(window));
    } else {
        gtk_window_fullscreen(GTK_WINDOW(window));
    }
}

// Serves all the editing actions; the action's own name, without "win.", picks the row. "paste"
// matches the fifth row and runs WEBKIT_EDITING_COMMAND_PASTE; a name without a row does nothing.
void run_editing_command(GSimpleAction* action, GVariant*, gpointer view)
{
    const std::string_view name = g_action_get_name(G_ACTION(action));
    for (const auto& [action_name, command] : editing_commands) {
        if (action_name == name) {
            webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), command);
            return;
        }
    }
}

// Adds an action that takes no parameter. The map keeps its own reference, so the local one may go
// on return. `data` is passed on as it is, without a reference, and must stay valid as long as the
// action can be activated.
void add_action(GActionMap* map, const char* name,
                void (*activate)(GSimpleAction*, GVariant*, gpointer), gpointer data)
{
    const auto action = adopt(g_simple_action_new(name, nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(activate), data);
    g_action_map_add_action(map, G_ACTION(action.get()));
}

void append_item(GMenu* menu, const std::string& label, const char* action)
{
    g_menu_append(menu, label.c_str(), action);
}

void append_submenu(GMenu* bar, const std::string& label, GMenu* menu)
{
    g_menu_append_submenu(bar, label.c_str(), G_MENU_MODEL(menu));
}

} // namespace

void install_application_actions(GtkApplication* application, const AppConfig& config)
{
    auto* actions = new ApplicationActions{application, &config};
    // The application owns the structure from here on and deletes it when it goes, so the pointer
    // given to both actions below lasts as long as they need it.
    g_object_set_data_full(G_OBJECT(application), "tavrelle-application-actions", actions,
                           [](gpointer data) { delete static_cast<ApplicationActions*>(data); });
    add_action(G_ACTION_MAP(application), "about", show_about, actions);
    add_action(G_ACTION_MAP(application), "quit", quit, actions);
    // Covers the window's keys too, before any window need exist: a "win." name is looked up when
    // the key is pressed.
    for (const auto& accelerator : accelerators) {
        gtk_application_set_accels_for_action(application, accelerator.action,
                                              accelerator.keys.data());
    }
}

void install_window_actions(GtkApplicationWindow* window, WebKitWebView* view)
{
    auto* map = G_ACTION_MAP(window);
    add_action(map, "close", close_window, window);
    add_action(map, "minimize", minimize_window, window);
    add_action(map, "zoom", zoom_window, window);
    add_action(map, "fullscreen", toggle_fullscreen, window);
    for (const auto& [name, command] : editing_commands) {
        // The command is not passed on here; run_editing_command() finds it again by name, which
        // leaves the data pointer free for the view.
        add_action(map, std::string(name).c_str(), run_editing_command, view);
    }
}

// Builds only the model, with no widgets. Each parent menu holds a reference to the menus put into
// it, so the local pointers can go at the end and the returned bar keeps the whole tree alive.
GObjectPtr<GMenu> build_menu_bar(const AppConfig& config)
{
    const std::string product(config.identity.product_name);
    auto bar = adopt(g_menu_new());

    const auto application = adopt(g_menu_new());
    append_item(application.get(), "About " + product, "app.about");
    append_item(application.get(), "Quit " + product, "app.quit");
    append_submenu(bar.get(), product, application.get());

    const auto file = adopt(g_menu_new());
    append_item(file.get(), "Close Window", "win.close");
    append_submenu(bar.get(), "File", file.get());

    const auto edit = adopt(g_menu_new());
    const auto history = adopt(g_menu_new());
    append_item(history.get(), "Undo", "win.undo");
    append_item(history.get(), "Redo", "win.redo");
    // Sections without a label: GTK sets undo and redo apart from the clipboard items by a
    // separator.
    g_menu_append_section(edit.get(), nullptr, G_MENU_MODEL(history.get()));
    const auto clipboard = adopt(g_menu_new());
    append_item(clipboard.get(), "Cut", "win.cut");
    append_item(clipboard.get(), "Copy", "win.copy");
    append_item(clipboard.get(), "Paste", "win.paste");
    append_item(clipboard.get(), "Select All", "win.select-all");
    g_menu_append_section(edit.get(), nullptr, G_MENU_MODEL(clipboard.get()));
    append_submenu(bar.get(), "Edit", edit.get());

    const auto view = adopt(g_menu_new());
    append_item(view.get(), "Full Screen", "win.fullscreen");
    append_submenu(bar.get(), "View", view.get());

    const auto window = adopt(g_menu_new());
    append_item(window.get(), "Minimize", "win.minimize");
    append_item(window.get(), "Zoom", "win.zoom");
    append_submenu(bar.get(), "Window", window.get());

    // The product has no manual to point to; Help tells what is running, as About does.
    const auto help = adopt(g_menu_new());
    append_item(help.get(), "About " + product, "app.about");
    append_submenu(bar.get(), "Help", help.get());
    return bar;
}

} // namespace tavrelle
