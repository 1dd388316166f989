// The tray menu as plain values: its items in each state, what a click on each does, the
// layout dbusmenu hosts read, and when its revision goes up.
#include "app/health/tray_menu.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

// The underscore in the text for quitting is there on purpose. In a dbusmenu label a single
// underscore marks an access key and a doubled one stands for itself, so the menu has to turn 退_出
// into 退__出.
const TrayTexts menu_texts{
    .title = "T",
    .stopped = "",
    .running = "",
    .in_step = "",
    .failing = "",
    .failing_since_success = "",
    .failing_never_synced = "",
    .show_window = "显示窗口",
    .sync_now = "立即同步",
    .start_daemon = "启动守护进程",
    .stop_daemon = "停止守护进程",
    .quit = "退_出",
};

// The few fields of an item that the tests compare. The defaulted comparison lets EXPECT_EQ match
// whole vectors of rows.
struct Shown {
    int id;
    std::string label;
    bool enabled;
    friend bool operator==(const Shown&, const Shown&) = default;
};

std::vector<Shown> shown(const std::vector<TrayMenuItem>& items)
{
    std::vector<Shown> rows;
    for (const TrayMenuItem& item : items) {
        rows.push_back({item.id, item.separator ? "---" : item.label, item.enabled});
    }
    return rows;
}

// The ids stay put in both states: item 3 changes its label between starting and stopping, and
// item 2 is greyed out rather than removed. A click is matched by id, so an id must not move to
// another item when the daemon starts or stops.
TEST(TrayMenu, OneItemStartsOrStopsTheDaemonAndSyncingWaitsForIt)
{
    EXPECT_EQ(shown(tray_menu(false, menu_texts)),
              (std::vector<Shown>{{1, "显示窗口", true},
                                  {2, "立即同步", false},
                                  {3, "启动守护进程", true},
                                  {4, "---", true},
                                  {5, "退__出", true}}));
    EXPECT_EQ(shown(tray_menu(true, menu_texts)),
              (std::vector<Shown>{{1, "显示窗口", true},
                                  {2, "立即同步", true},
                                  {3, "停止守护进程", true},
                                  {4, "---", true},
                                  {5, "退__出", true}}));
}

// Being enabled is not enough to run a command: the separator counts as enabled in the rows above
// and still gives none. Unknown ids, the root and events other than "clicked" give an empty
// result, not an error.
TEST(TrayMenu, OnlyAClickOnAnEnabledItemRunsItsCommand)
{
    const auto stopped = tray_menu(false, menu_texts);
    const auto running = tray_menu(true, menu_texts);
    const struct {
        const char* name;
        // A reference to one of the two menus built above, which outlive the table.
        const std::vector<TrayMenuItem>& items;
        int id;
        const char* event;
        std::optional<TrayCommand> command;
    } cases[] = {
        {"show", stopped, 1, "clicked", TrayCommand::ShowWindow},
        {"start", stopped, 3, "clicked", TrayCommand::StartDaemon},
        {"stop", running, 3, "clicked", TrayCommand::StopDaemon},
        {"sync while running", running, 2, "clicked", TrayCommand::SyncNow},
        {"sync while stopped is greyed out", stopped, 2, "clicked", std::nullopt},
        {"quit", running, 5, "clicked", TrayCommand::Quit},
        {"hovering is no click", running, 5, "hovered", std::nullopt},
        {"the separator", running, 4, "clicked", std::nullopt},
        {"no such item", running, 9, "clicked", std::nullopt},
        {"the root", running, 0, "clicked", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(menu_event_command(row.items, row.id, row.event), row.command);
    }
}

TEST(TrayMenu, ActivatingTheIconHidesAWindowInFrontAndBringsUpAnyOther)
{
    EXPECT_EQ(activation_command(true), TrayCommand::HideWindow);
    EXPECT_EQ(activation_command(false), TrayCommand::ShowWindow);
}

TEST(TrayMenu, TheLayoutIsWhatGetLayoutAnswers)
{
    const auto items = tray_menu(false, menu_texts);
    // The depth -1 asks for all levels below the node, and the empty list of names asks for all of
    // its properties.
    const auto whole = dbusmenu_layout(items, tray_menu_root_id, -1, {});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->id, 0);
    EXPECT_EQ(whole->properties,
              (std::vector<MenuProperty>{{"children-display", std::string("submenu")}}));
    // Stops the test here if the count is wrong, because the lines below index into the children.
    ASSERT_EQ(whole->children.size(), 5u);
    EXPECT_EQ(whole->children[0],
              (MenuNode{1, {{"label", std::string("显示窗口")}, {"enabled", true}}, {}}));
    EXPECT_EQ(whole->children[1],
              (MenuNode{2, {{"label", std::string("立即同步")}, {"enabled", false}}, {}}));
    EXPECT_EQ(whole->children[3], (MenuNode{4, {{"type", std::string("separator")}}, {}}));

    // Depth 0 gives the node itself without its children.
    const auto root_alone = dbusmenu_layout(items, tray_menu_root_id, 0, {});
    ASSERT_TRUE(root_alone);
    EXPECT_TRUE(root_alone->children.empty());

    // Naming properties narrows the answer: item 2 comes back with "enabled" alone, without its
    // label.
    const std::vector<std::string> wanted{"enabled"};
    const auto item = dbusmenu_layout(items, 2, -1, wanted);
    ASSERT_TRUE(item);
    EXPECT_EQ(*item, (MenuNode{2, {{"enabled", false}}, {}}));
    // An id that is not in the menu gives no layout, which differs from a node without children.
    EXPECT_FALSE(dbusmenu_layout(items, 42, -1, {}));
}

// A changed item comes back with all its properties, not just the one that differs: item 2 changes
// only "enabled" yet carries its label too. Items 1, 4 and 5 are the same in both states and are
// left out.
TEST(TrayMenu, UpdatedItemsAreThoseWhosePropertiesChanged)
{
    const auto stopped = tray_menu(false, menu_texts);
    const auto running = tray_menu(true, menu_texts);
    EXPECT_EQ(updated_items(stopped, running),
              (std::vector<MenuNode>{
                  {2, {{"label", std::string("立即同步")}, {"enabled", true}}, {}},
                  {3, {{"label", std::string("停止守护进程")}, {"enabled", true}}, {}}}));
    EXPECT_TRUE(updated_items(running, running).empty());
    EXPECT_EQ(updated_items({}, stopped).size(), stopped.size()) << "every item is new";
}

// update() compares the new items with those it holds and returns whether they differ. Handing it
// an equal menu is therefore harmless: the result is false and the revision stays, so a host has
// no reason to fetch the layout again.
TEST(TrayMenu, TheRevisionGoesUpWhenTheItemsChange)
{
    TrayMenuLayout layout;
    const unsigned empty = layout.revision();
    EXPECT_TRUE(layout.update(tray_menu(false, menu_texts)));
    const unsigned first = layout.revision();
    // The test asks for a higher number, not for a step of one.
    EXPECT_GT(first, empty);
    EXPECT_FALSE(layout.update(tray_menu(false, menu_texts)));
    EXPECT_EQ(layout.revision(), first);
    EXPECT_TRUE(layout.update(tray_menu(true, menu_texts)));
    EXPECT_GT(layout.revision(), first);
    EXPECT_EQ(layout.items(), tray_menu(true, menu_texts));
}

} // namespace
} // namespace tavrelle
