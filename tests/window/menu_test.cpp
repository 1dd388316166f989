// The menu bar of the main window: every menu holds items, and every item names an action
// that the application or the window carries out.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/shell/menu_gtk.hpp"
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

TEST_F(MenuBarTest, NoMenuIsEmptyAndHelpOffersAbout)
{
    const auto bar = build_menu_bar(window().config());
    const auto menus = menus_of(G_MENU_MODEL(bar.get()));
    ASSERT_FALSE(menus.empty());
    for (const auto& [label, items] : menus) {
        SCOPED_TRACE(label);
        EXPECT_FALSE(items.empty());
    }
    EXPECT_EQ(menus.back().first, "Help");
    EXPECT_EQ(menus.back().second,
              (std::vector<Item>{{"About Tavrelle Desktop Assistant", "app.about"}}));
}

TEST_F(MenuBarTest, EveryItemNamesAnActionOfTheApplicationOrTheWindow)
{
    const auto bar = build_menu_bar(window().config());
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

} // namespace
} // namespace tavrelle::testing
