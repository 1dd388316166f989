// The main window as the user meets it: one window with the product's title, size and icon,
// its menus, and a page that never leaves the application's origin.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/window/harness.hpp"

namespace tavrelle::testing {
namespace {

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, OneWindowWithTitleSizeAndFrame)
{
    GtkWindow* main = window().window();
    EXPECT_STREQ(gtk_window_get_title(main), "澜岫 Tavrelle 桌面助手");
    EXPECT_STREQ(gtk_widget_get_name(GTK_WIDGET(main)), "main");
    EXPECT_TRUE(gtk_window_get_resizable(main));
    EXPECT_TRUE(gtk_window_get_decorated(main));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(main)));
    EXPECT_FALSE(gtk_window_is_fullscreen(main));
    EXPECT_FALSE(gtk_window_is_maximized(main));
    EXPECT_EQ(g_list_length(gtk_application_get_windows(window().application())), 1U);

    // The size is read from the web view and not from the window, so that frame and menus stay out
    // of it and it can be compared with the page's inner size.
    EXPECT_EQ(gtk_widget_get_width(GTK_WIDGET(window().view())), 920);
    EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(window().view())), 640);
    // Asking for all six values in one call means that a mismatch prints the page's whole state at
    // once.
    EXPECT_EQ(window()
                  .eval_json("return [innerWidth, innerHeight, document.title, "
                             "document.contentType, document.characterSet, location.href]")
                  .value(),
              nlohmann::json::parse(R"([920, 640, "澜岫 Tavrelle 桌面助手", "text/html", "UTF-8",
                                        "tavrelle://app/index.html"])"));
}

TEST_F(MainWindowTest, StartsFocusedWithTheKeyboardOnThePage)
{
    GtkWindow* main = window().window();
    // Focus has to hold at three levels: the window is active, the view is the widget that
    // receives its keys, and the document itself reports focus. The first check that fails shows
    // where the keyboard was lost.
    EXPECT_TRUE(gtk_window_is_active(main));
    EXPECT_EQ(gtk_window_get_focus(main), GTK_WIDGET(window().view()));
    EXPECT_EQ(window().eval_json("return document.hasFocus()").value(), true);
}

TEST_F(MainWindowTest, ScreenshotShowsThePageAtItsInnerSize)
{
    const auto shot = window().screenshot("main-window");
    // Has to stop the test on failure, because the checks below dereference the result.
    ASSERT_TRUE(shot.has_value()) << shot.error();
    EXPECT_TRUE(std::filesystem::file_size(shot->path) > 0);
    EXPECT_EQ(shot->width, 920);
    EXPECT_EQ(shot->height, 640);
}

TEST_F(MainWindowTest, WindowIconIsTheCompiledInImage)
{
    const char* name = gtk_window_get_icon_name(window().window());
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "cn.tavrelle.desktop.assistant");
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    // For an unknown name GTK's lookup returns a substitute image and not null, so the name is
    // checked before it is looked up.
    ASSERT_TRUE(gtk_icon_theme_has_icon(theme, name));
    const auto icon = adopt(gtk_icon_theme_lookup_icon(theme, name, nullptr, 32, 1,
                                                       GTK_TEXT_DIR_NONE, GtkIconLookupFlags{}));
    const auto file = adopt(gtk_icon_paintable_get_file(icon.get()));
    ASSERT_NE(file, nullptr);
    const GCharPtr uri(g_file_get_uri(file.get()));
    // A `resource:` URI shows that the theme resolved the name to a registered GResource; an icon
    // found in a theme directory on disk would give a `file:` URI.
    EXPECT_STREQ(uri.get(),
                 "resource:///cn/tavrelle/desktop/assistant/icons/32x32/apps/"
                 "cn.tavrelle.desktop.assistant.png");
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(GDK_PAINTABLE(icon.get())), 32);
}

TEST_F(MainWindowTest, MenusOfferTheApplicationWindowAndEditingActions)
{
    struct Case {
        GActionGroup* group;
        const char* action;
        const char* accelerator; // nullptr: none
    };
    auto* app = G_ACTION_GROUP(window().application());
    auto* win = G_ACTION_GROUP(window().window());
    // The declared length has to match the rows. With 12 declared and 11 given, the last row would
    // be all null, and building its detailed name would read a null string.
    const std::array<Case, 12> cases{{
        {app, "about", nullptr},
        {app, "quit", "<Control>q"},
        {win, "close", "<Control>w"},
        {win, "minimize", "<Control>m"},
        {win, "zoom", nullptr},
        {win, "fullscreen", "F11"},
        {win, "undo", "<Control>z"},
        {win, "redo", "<Shift><Control>z"},
        {win, "cut", "<Control>x"},
        {win, "copy", "<Control>c"},
        {win, "paste", "<Control>v"},
        {win, "select-all", "<Control>a"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.action);
        EXPECT_TRUE(g_action_group_has_action(row.group, row.action));
        // The group knows its action by the bare name, but the application files accelerators
        // under the prefixed one: `quit` is looked up as `app.quit`, `close` as `win.close`.
        const std::string detailed = std::string(row.group == app ? "app." : "win.") + row.action;
        char** accels =
            gtk_application_get_accels_for_action(window().application(), detailed.c_str());
        // GTK returns a null-terminated array even for an action without accelerators, so "none"
        // shows as a null first element.
        if (row.accelerator == nullptr) {
            EXPECT_EQ(accels[0], nullptr);
        } else {
            ASSERT_NE(accels[0], nullptr);
            // Compared as text, so a row must spell the keys the way GTK returns them:
            // `<Control><Shift>z` would not equal `<Shift><Control>z`. Further accelerators of the
            // same action are not looked at.
            EXPECT_STREQ(accels[0], row.accelerator);
        }
        g_strfreev(accels);
    }
}

TEST_F(MainWindowTest, AboutShowsTheProductNameAndVersion)
{
    g_action_group_activate_action(G_ACTION_GROUP(window().application()), "about", nullptr);
    GtkAboutDialog* about = nullptr;
    // The dialog is searched for by type among all toplevel windows, since activating the action
    // returns no pointer to it. The wait has to succeed before `about` is used below.
    ASSERT_TRUE(window().wait_until(
        [&] {
            GListModel* toplevels = gtk_window_get_toplevels();
            for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
                // The list hands out a new reference, which `adopt` releases at the end of each
                // round. `about` therefore only borrows the dialog, which GTK keeps alive as a
                // toplevel until it is destroyed.
                const auto item = adopt(g_list_model_get_item(toplevels, i));
                if (GTK_IS_ABOUT_DIALOG(item.get())) {
                    about = GTK_ABOUT_DIALOG(item.get());
                }
            }
            return about != nullptr;
        },
        std::chrono::seconds(5)));
    EXPECT_STREQ(gtk_about_dialog_get_program_name(about), "Tavrelle Desktop Assistant");
    EXPECT_STREQ(gtk_about_dialog_get_version(about), "0.1.0");
    EXPECT_STREQ(gtk_about_dialog_get_logo_icon_name(about), "cn.tavrelle.desktop.assistant");
    // Drops the reference GTK holds for the toplevel, so `about` must not be used after this.
    gtk_window_destroy(GTK_WINDOW(about));
}

// Runs the editing actions as one chain on two page fields: select and cut in the source, then
// paste, undo and redo in the target. Each step starts from the state the one before it left, so
// the order can't be changed.
TEST_F(MainWindowTest, EditMenuActsOnThePageFields)
{
    // Fields left by an earlier run are removed first, so that each id stays unique and the target
    // starts empty. The source ends up focused, because the actions name no field and work on the
    // focused one.
    ASSERT_TRUE(window()
                    .eval(R"(
        for (const id of ['edit-source', 'edit-target']) {
          document.getElementById(id)?.remove();
          const input = document.createElement('input');
          input.id = id;
          document.body.append(input);
        }
        const source = document.getElementById('edit-source');
        source.value = '澜岫 copy me';
        source.focus();
        return true;)")
                    .has_value());
    auto* actions = G_ACTION_GROUP(window().window());
    // A failed evaluation becomes an ordinary string, so the comparison in the caller fails with a
    // readable value and nothing is dereferenced in error.
    const auto page_state = [&](std::string_view script) {
        return window().eval_json(script).value_or(nlohmann::json("eval failed"));
    };
    // Waits until the script yields `expected`, then runs it again and returns what it finds, so
    // that after a timeout the caller's check still prints the real value. The script is wrapped
    // in a function of its own, which keeps its `return` and its constants out of the surrounding
    // condition.
    const auto settles_to = [&](std::string_view script, const nlohmann::json& expected) {
        // The edit reaches the page as an input or selection change; both sides are compared
        // as the page writes them.
        const auto settled =
            window().wait_in_page("return JSON.stringify((() => {" + std::string(script) +
                                      "})()) === JSON.stringify(" + expected.dump() + ");",
                                  std::chrono::seconds(5));
        // An `ASSERT` would not compile here, as it returns without a value from a lambda that has
        // to return one.
        EXPECT_TRUE(settled.has_value()) << settled.error();
        return page_state(script);
    };
    constexpr std::string_view source_selection =
        "const s = document.getElementById('edit-source'); "
        "return [s.selectionStart, s.selectionEnd, s.value];";
    constexpr std::string_view target_value =
        "return document.getElementById('edit-target').value;";

    g_action_group_activate_action(actions, "select-all", nullptr);
    // Selection offsets count UTF-16 units: two Chinese characters, a space, `copy`, a space and
    // `me` make 2 + 1 + 4 + 1 + 2 = 10.
    EXPECT_EQ(settles_to(source_selection, nlohmann::json::parse(R"([0, 10, "澜岫 copy me"])")),
              nlohmann::json::parse(R"([0, 10, "澜岫 copy me"])"));

    // Also fills the clipboard that the paste below reads from.
    g_action_group_activate_action(actions, "cut", nullptr);
    EXPECT_EQ(settles_to(source_selection, nlohmann::json::parse(R"([0, 0, ""])")),
              nlohmann::json::parse(R"([0, 0, ""])"));

    // Without moving the focus, the paste would go back into the source field.
    ASSERT_TRUE(window().eval("document.getElementById('edit-target').focus()").has_value());
    g_action_group_activate_action(actions, "paste", nullptr);
    EXPECT_EQ(settles_to(target_value, "澜岫 copy me"), "澜岫 copy me");

    // The latest edit is the paste, so undoing it empties the target again. Redo has to follow
    // directly, since a new edit in between would discard what it restores.
    g_action_group_activate_action(actions, "undo", nullptr);
    EXPECT_EQ(settles_to(target_value, ""), "");
    g_action_group_activate_action(actions, "redo", nullptr);
    EXPECT_EQ(settles_to(target_value, "澜岫 copy me"), "澜岫 copy me");
}

TEST_F(MainWindowTest, UnknownPathsShowTheControlPage)
{
    // Covers an unknown page, a missing file one directory down, and the bare root.
    const std::array<std::string_view, 3> paths{
        "tavrelle://app/nowhere", "tavrelle://app/assets/missing.js", "tavrelle://app/"};
    for (const auto path : paths) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(window().load(path).has_value());
        // The document is the control page, and its module loads from its stored path.
        const auto page = window().eval_json(R"(
            const module = document.querySelector('script[type="module"]');
            await import(module.src);
            return [document.title, location.href, new URL(module.src).pathname];)");
        ASSERT_TRUE(page.has_value()) << page.error();
        EXPECT_EQ((*page)[0], "澜岫 Tavrelle 桌面助手");
        // The address stays the one asked for, which rules out a redirect to `index.html`.
        EXPECT_EQ((*page)[1], path);
        // `module.src` is already resolved against the document's address, so a relative path in
        // the page would come out differently below `/assets/` and fail here. The test relies on
        // the module being the second entry of `page_resources`.
        EXPECT_EQ((*page)[2], std::string(window().config().page_resources[1].path));
    }
}

TEST_F(MainWindowTest, NeverLeavesTheApplicationOrigin)
{
    const std::string home = "tavrelle://app/index.html";
    ASSERT_TRUE(window().load(home).has_value());
    // The third address shares the scheme, and its host begins with `app`, so a check by prefix
    // alone would let it through.
    const std::array<std::string_view, 4> elsewhere{
        "file:///etc/hostname", // what dropping a file on the window asks for
        "https://example.com/", "tavrelle://application/index.html", "about:blank"};
    WebKitWebView* view = window().view();
    // Both conditions are needed: while a load is pending, the view's URI can differ from the page
    // still shown, and an idle view may be showing another page.
    const auto back_home = [&] {
        return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) == home;
    };
    // The navigation to `uri` that the view asked the shell about after the first `since`.
    const auto asked = [&](std::size_t since, std::string_view uri) {
        // `since` must not exceed the number of recorded navigations. It keeps earlier rounds out
        // of the search: the marker is the same in all four, so without it the second round would
        // find the first one's entry. Callers search again after a wait and don't hold on to an
        // older pointer.
        const auto& requests = window().navigations();
        const auto found =
            std::find_if(requests.begin() + static_cast<std::ptrdiff_t>(since), requests.end(),
                         [&](const auto& navigation) { return navigation.uri == uri; });
        return found == requests.end() ? nullptr : &*found;
    };
    // Refused by the shell, so the page asking for it afterwards shows how far the page's
    // requests have got.
    constexpr std::string_view marker = "https://navigation-marker.invalid/";
    for (const auto uri : elsewhere) {
        SCOPED_TRACE(uri);
        // Asked for from outside the page: the view asks the shell before it loads anything,
        // and a refusal brings it back, idle, to the page it showed.
        std::size_t since = window().navigations().size();
        webkit_web_view_load_uri(view, std::string(uri).c_str());
        ASSERT_TRUE(window().wait_until([&] { return asked(since, uri) != nullptr; },
                                        std::chrono::seconds(5)));
        const auto* outside_asked = asked(since, uri);
        ASSERT_NE(outside_asked, nullptr);
        EXPECT_FALSE(outside_asked->let_through);
        EXPECT_TRUE(window().wait_until(back_home, std::chrono::seconds(5)));
        EXPECT_EQ(webkit_web_view_get_uri(view), home);

        // Asked for by the page, then the marker. The page's navigations reach the shell in
        // order, so once the marker has, `uri` has too, unless WebKit refused it in the page.
        since = window().navigations().size();
        // Dumping the address as JSON quotes and escapes it, which makes it a valid JavaScript
        // string literal: `location.href = "about:blank";`.
        const auto navigate = [](std::string_view to) {
            return "location.href = " + nlohmann::json(std::string(to)).dump() + ";";
        };
        // The timer ends the script's turn between the two assignments; otherwise the marker's
        // navigation could replace the first one before it was sent.
        ASSERT_TRUE(window()
                        .eval(navigate(uri) + "await new Promise((done) => setTimeout(done));" +
                              navigate(marker) + "return true;")
                        .has_value());
        ASSERT_TRUE(window().wait_until([&] { return asked(since, marker) != nullptr; },
                                        std::chrono::seconds(5)));
        const auto* page_asked = asked(since, uri);
        // No entry means that the request never got as far as the shell, which counts as refused;
        // an entry has to carry the shell's refusal.
        EXPECT_TRUE(page_asked == nullptr || !page_asked->let_through);
        const auto script = window().eval("return location.href;");
        ASSERT_TRUE(script.has_value()) << script.error();
        // `eval` yields JSON text, so the expected address is dumped too and gets the same
        // surrounding quotes.
        EXPECT_EQ(*script, nlohmann::json(home).dump());
        // Checked without waiting, unlike the load from outside: by now the marker has been
        // answered and the page has replied from its own address.
        EXPECT_TRUE(back_home());
    }
    // A second window is never opened, not even on the page's own origin. The page's
    // window.open asks the shell for the window before it returns.
    ASSERT_TRUE(
        window().eval("window.open('tavrelle://app/index.html'); return true;").has_value());
    EXPECT_EQ(g_list_length(gtk_application_get_windows(window().application())), 1U);
}

} // namespace
} // namespace tavrelle::testing
