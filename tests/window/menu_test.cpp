// The menu bar of the main window: every menu holds items, and every item names an action
// that the application or the window carries out.
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/shell/menu_gtk.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_files.hpp"
#include "tests/window/harness.hpp"

namespace tavrelle::testing {
namespace {

struct Item {
    std::string label;
    std::string action;
    friend bool operator==(const Item&, const Item&) = default;
    friend void PrintTo(const Item& item, std::ostream* out)
    {
        *out << item.label << " -> " << item.action;
    }
};

std::string string_attribute(GMenuModel* model, int index, const char* name)
{
    char* value = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) {
        return {};
    }
    std::string text(value);
    g_free(value);
    return text;
}

// The items of a menu in order, its sections flattened.
void collect_items(GMenuModel* menu, std::vector<Item>& items)
{
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
        if (GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
            collect_items(section, items);
            g_object_unref(section);
            continue;
        }
        items.push_back({string_attribute(menu, i, G_MENU_ATTRIBUTE_LABEL),
                         string_attribute(menu, i, G_MENU_ATTRIBUTE_ACTION)});
    }
}

std::vector<std::pair<std::string, std::vector<Item>>> menus_of(GMenuModel* bar)
{
    std::vector<std::pair<std::string, std::vector<Item>>> menus;
    for (int i = 0; i < g_menu_model_get_n_items(bar); ++i) {
        GMenuModel* submenu = g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU);
        std::vector<Item> items;
        if (submenu != nullptr) {
            collect_items(submenu, items);
            g_object_unref(submenu);
        }
        menus.emplace_back(string_attribute(bar, i, G_MENU_ATTRIBUTE_LABEL), items);
    }
    return menus;
}

using MenuBarTest = WindowTest;

TEST_F(MenuBarTest, NoMenuIsEmptyAndHelpOffersDiagnosticsAndAbout)
{
    const auto bar = build_menu_bar();
    const auto menus = menus_of(G_MENU_MODEL(bar.get()));
    ASSERT_FALSE(menus.empty());
    for (const auto& [label, items] : menus) {
        SCOPED_TRACE(label);
        EXPECT_FALSE(items.empty());
    }
    EXPECT_EQ(menus.back().first, "Help");
    EXPECT_EQ(menus.back().second,
              (std::vector<Item>{{"Export Diagnostics...", "win.export-diagnostics"},
                                 {"About Tavrelle Desktop Assistant", "app.about"}}));
}

TEST_F(MenuBarTest, EveryItemNamesAnActionOfTheApplicationOrTheWindow)
{
    const auto bar = build_menu_bar();
    for (const auto& [label, items] : menus_of(G_MENU_MODEL(bar.get()))) {
        for (const auto& item : items) {
            SCOPED_TRACE(label + ": " + item.label);
            const std::string action = item.action;
            const auto dot = action.find('.');
            ASSERT_NE(dot, std::string::npos) << action;
            const std::string group = action.substr(0, dot);
            const std::string name = action.substr(dot + 1);
            GActionGroup* actions = group == "app" ? G_ACTION_GROUP(window().application())
                                                   : G_ACTION_GROUP(window().window());
            EXPECT_TRUE(group == "app" || group == "win") << action;
            EXPECT_TRUE(g_action_group_has_action(actions, name.c_str())) << action;
        }
    }
}

// The menus follow the locale's messages: Chinese from the catalogue the build compiled for a
// zh_CN locale, the texts of the source under C. LANGUAGE would override the locale for any
// language other than C, so it is cleared while the menus are built.
TEST_F(MenuBarTest, LabelsFollowTheLocalesLanguage)
{
    struct Case {
        const char* locale;
        std::vector<std::string> menus;
        std::vector<Item> help;
    };
    const std::vector<Case> cases{
        {"zh_CN.UTF-8",
         {"澜岫 Tavrelle 桌面助手", "文件", "编辑", "视图", "窗口", "帮助"},
         {{"导出诊断信息…", "win.export-diagnostics"},
          {"关于澜岫 Tavrelle 桌面助手", "app.about"}}},
        {"C",
         {"Tavrelle Desktop Assistant", "File", "Edit", "View", "Window", "Help"},
         {{"Export Diagnostics...", "win.export-diagnostics"},
          {"About Tavrelle Desktop Assistant", "app.about"}}},
    };
    const std::string before = std::setlocale(LC_MESSAGES, nullptr);
    const char* language = std::getenv("LANGUAGE");
    const std::string language_before = language != nullptr ? language : "";
    g_unsetenv("LANGUAGE");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.locale);
        ASSERT_NE(std::setlocale(LC_MESSAGES, row.locale), nullptr)
            << "the locale is not installed (scripts/install-deps test generates it)";
        const auto bar = build_menu_bar();
        const auto menus = menus_of(G_MENU_MODEL(bar.get()));
        std::vector<std::string> labels;
        for (const auto& [label, items] : menus) {
            labels.push_back(label);
        }
        EXPECT_EQ(labels, row.menus);
        ASSERT_FALSE(menus.empty());
        EXPECT_EQ(menus.back().second, row.help);
    }
    std::setlocale(LC_MESSAGES, before.c_str());
    if (language != nullptr) {
        g_setenv("LANGUAGE", language_before.c_str(), TRUE);
    }
}

// Without a desktop portal (the test runs with no session bus) the file chooser is GTK's own
// dialog, a window of this process.
GtkFileChooser* open_file_chooser()
{
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        const auto window = adopt(static_cast<GtkWindow*>(g_list_model_get_item(windows, i)));
        if (GTK_IS_FILE_CHOOSER(window.get()) && gtk_widget_get_visible(GTK_WIDGET(window.get()))) {
            return GTK_FILE_CHOOSER(window.get());
        }
    }
    return nullptr;
}

// Help's Export Diagnostics… asks where to save, then saves what the page shows there, for the
// user's eyes alone.
TEST_F(MenuBarTest, ExportingDiagnosticsSavesTheStatusAsThePageShowsIt)
{
    const TempDir scratch("diagnostics");
    const auto file = scratch.path() / "diagnostics.txt";
    g_action_group_activate_action(G_ACTION_GROUP(window().window()), "export-diagnostics",
                                   nullptr);
    GtkFileChooser* chooser = nullptr;
    ASSERT_TRUE(window().wait_until([&] { return (chooser = open_file_chooser()) != nullptr; },
                                    std::chrono::seconds(10)));
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    const GCharPtr offered(gtk_file_chooser_get_current_name(chooser));
    ASSERT_NE(offered, nullptr);
    EXPECT_TRUE(std::string(offered.get()).starts_with("tavrelle-diagnostics-")) << offered.get();
    // The whole path in the name field, as a user may type it: the folder the chooser shows
    // changes only once it has loaded.
    gtk_file_chooser_set_current_name(chooser, file.c_str());

    const auto monitor = watch_file(file);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(window().wait_until(
        [&] { return std::filesystem::exists(file) && std::filesystem::file_size(file) > 0; },
        std::chrono::seconds(10)));
    EXPECT_EQ(permission_bits(file), 0600U);
    const std::string report = read_file(file);
    for (const char* part :
         {"版本: 0.1.0\n",
          "\n== 状态 ==\n状态: 待启动\n平台\t当前版本\t最近成功同步\t最近失败原因\n",
          "\n抖音\t—\t—\t—\n", "\n== 运行日志（最新 "}) {
        EXPECT_NE(report.find(part), std::string::npos) << part << "\n---\n" << report;
    }
    EXPECT_EQ(report.find("各平台"), std::string::npos) << "the hidden health line is not shown";
}

} // namespace
} // namespace tavrelle::testing
