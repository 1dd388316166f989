// The tray icon and the notices as a desktop sees them: the executable under a virtual display
// and a private session bus, on which the test plays the panel (a StatusNotifierWatcher and the
// host that reads and clicks the icon) and the notification server, or leaves the notices to a
// real one, dunst. The window is read from the X server (desktop_session.hpp).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/startup/config.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_files.hpp"
#include "tests/window/desktop_bus.hpp"
#include "tests/window/desktop_session.hpp"
#include "tests/window/loopback_server.hpp"

namespace tavrelle::testing {
namespace {

using namespace std::chrono_literals;

const std::string
    application_id(build_app_config(PageSource::Embedded).value().identity.bundle_identifier);
// Generous: a loaded machine may take long to start WebKit; each wait ends as soon as it can.
constexpr auto timeout = 90s;
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
constexpr const char* menu_interface = "com.canonical.dbusmenu";
const std::vector<std::string> failed_everywhere{"4 个平台同步失败：无法连接云端",
                                                 "抖音、小红书、视频号、哔哩哔哩。已保留现有配方，"
                                                 "下次同步时自动重试。"};

// One item of a dbusmenu layout as a host shows it.
struct MenuRow {
    int id;
    std::string label; // "---" for a separator
    bool enabled;
    friend bool operator==(const MenuRow&, const MenuRow&) = default;
    friend void PrintTo(const MenuRow& row, std::ostream* out)
    {
        *out << row.id << ' ' << row.label << (row.enabled ? "" : " (disabled)");
    }
};

// The application on the test's display and session bus, where the test may play the panel.
class TrayDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x_server.connected()) << "no X display";
        ASSERT_TRUE(display_is_clear());
        set_env("XDG_CONFIG_HOME", (temp.base() / "config").native());
        set_env("XDG_DATA_HOME", (temp.base() / "data").native());
        set_env("XDG_RUNTIME_DIR", std::nullopt);
        // The texts of the tray and the notices as a Chinese user reads them.
        set_env("LC_ALL", "zh_CN.UTF-8");
        set_env("LANGUAGE", std::nullopt);
    }

    bool display_is_clear() const
    {
        return x_server.wait_until([&] { return x_server.viewable_windows().empty(); }, 10s);
    }

    // Whether the application's window shows once `shown` says so, or `app` has ended.
    bool window_shown(bool shown, const AppProcess& app) const
    {
        return x_server.wait_until([&] { return x_server.viewable_windows().empty() != shown; },
                                   timeout, &app);
    }

    // The connection to `api_base` is remembered, so the page starts syncing as it loads.
    void remember(const std::string& api_base) const
    {
        std::filesystem::create_directories(temp.base() / "config" / application_id);
        write_file(temp.base() / "config" / application_id / "settings.json",
                   R"({"rememberConnection": true, "apiBaseUrl": ")" + api_base +
                       R"(", "tokenKept": false})");
    }

    std::vector<MenuRow> menu(const std::string& item) const
    {
        const auto reply =
            desktop.call(item, menu_path, menu_interface, "GetLayout",
                         g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
        if (!reply) {
            ADD_FAILURE() << reply.error();
            return {};
        }
        std::vector<MenuRow> rows;
        GVariantPtr root(g_variant_get_child_value(reply->get(), 1));
        GVariantPtr children(g_variant_get_child_value(root.get(), 2));
        for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
            GVariantPtr boxed(g_variant_get_child_value(children.get(), i));
            GVariantPtr child(g_variant_get_variant(boxed.get()));
            gint32 id = 0;
            GVariantPtr properties(g_variant_get_child_value(child.get(), 1));
            g_variant_get_child(child.get(), 0, "i", &id);
            const char* label = "---";
            const char* type = nullptr;
            gboolean enabled = TRUE;
            g_variant_lookup(properties.get(), "label", "&s", &label);
            g_variant_lookup(properties.get(), "enabled", "b", &enabled);
            if (g_variant_lookup(properties.get(), "type", "&s", &type)) {
                label = "---";
            }
            rows.push_back({id, label, enabled != FALSE});
        }
        return rows;
    }

    void click(const std::string& item, int id) const
    {
        const auto reply =
            desktop.call(item, menu_path, menu_interface, "Event",
                         g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
        EXPECT_TRUE(reply) << reply.error();
    }

    void activate(const std::string& item) const
    {
        const auto reply =
            desktop.call(item, item_path, item_interface, "Activate", g_variant_new("(ii)", 0, 0));
        EXPECT_TRUE(reply) << reply.error();
    }

    std::string text_property(const std::string& item, const char* name) const
    {
        const auto value = desktop.property(item, item_path, item_interface, name);
        if (!value) {
            ADD_FAILURE() << name << ": " << value.error();
            return {};
        }
        if (g_variant_is_of_type(value->get(), G_VARIANT_TYPE_STRING) ||
            g_variant_is_of_type(value->get(), G_VARIANT_TYPE_OBJECT_PATH)) {
            return g_variant_get_string(value->get(), nullptr);
        }
        const GCharPtr printed(g_variant_print(value->get(), FALSE));
        return printed.get();
    }

    TempHome temp; // puts the environment back when the test ends
    const XServer& x_server = shared_x_server();
    DesktopBus desktop;
};

// The test is the notification server too, and keeps every notice exactly as it came.
class StatusItemTest : public TrayDesktopTest {
protected:
    void SetUp() override
    {
        TrayDesktopTest::SetUp();
        ASSERT_TRUE(desktop.own(notification_server));
    }
};

TEST_F(StatusItemTest, TheIconRegistersAndShowsTheSyncItsNoticeAndItsMenu)
{
    LoopbackServer cloud; // answers no recipe the page can take
    remember("http://127.0.0.1:" + std::to_string(cloud.port()));
    ASSERT_TRUE(desktop.own(status_notifier_watcher));
    AppProcess app(temp.base() / "app.err");
    ASSERT_TRUE(desktop.wait_for_items(1, timeout)) << app.errors();
    const std::string item = desktop.items().front();
    EXPECT_TRUE(item.starts_with(":")) << "the app's own connection, where its item is: " << item;

    // Four platforms fail in the first sync: one notice, from the app by its name and icon,
    // which a click opens.
    ASSERT_TRUE(desktop.wait_for_notices(1, timeout)) << app.errors();
    const DesktopBus::Notice notice = desktop.notices().front();
    EXPECT_EQ(notice.app_name, "澜岫 Tavrelle 桌面助手");
    EXPECT_EQ(notice.app_icon, application_id);
    EXPECT_EQ(notice.desktop_entry, application_id);
    EXPECT_EQ(notice.actions, (std::vector<std::string>{"default", "显示窗口"}));
    EXPECT_EQ((std::vector<std::string>{notice.summary, notice.body}), failed_everywhere);

    EXPECT_EQ(text_property(item, "Id"), application_id);
    EXPECT_EQ(text_property(item, "Category"), "ApplicationStatus");
    EXPECT_EQ(text_property(item, "Title"), "澜岫 Tavrelle 桌面助手");
    EXPECT_EQ(text_property(item, "Menu"), menu_path);
    EXPECT_EQ(text_property(item, "Status"), "NeedsAttention");
    EXPECT_EQ(text_property(item, "ItemIsMenu"), "false");
    const auto pixmaps = desktop.property(item, item_path, item_interface, "IconPixmap");
    ASSERT_TRUE(pixmaps) << pixmaps.error();
    ASSERT_EQ(g_variant_n_children(pixmaps->get()), 1u);
    gint32 width = 0;
    gint32 height = 0;
    GVariantPtr bytes;
    {
        GVariant* data = nullptr;
        g_variant_get_child(pixmaps->get(), 0, "(ii@ay)", &width, &height, &data);
        bytes.reset(data);
    }
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(g_variant_get_size(bytes.get()), 32u * 32u * 4u);
    const auto tooltip = desktop.property(item, item_path, item_interface, "ToolTip");
    ASSERT_TRUE(tooltip) << tooltip.error();
    const char* tip_title = nullptr;
    const char* tip_text = nullptr;
    g_variant_get(tooltip->get(), "(&s@a(iiay)&s&s)", nullptr, nullptr, &tip_title, &tip_text);
    EXPECT_STREQ(tip_title, "澜岫 Tavrelle 桌面助手");
    EXPECT_TRUE(
        std::string(tip_text).starts_with("4 个平台同步失败\n抖音：无法连接云端，尚未成功同步"))
        << tip_text;

    EXPECT_EQ(menu(item),
              (std::vector<MenuRow>{{1, "显示窗口", true},
                                    {2, "立即同步", true},
                                    {3, "停止守护进程", true},
                                    {4, "---", true},
                                    {5, "退出", true}}));

    // Syncing from the menu asks the cloud for each platform again; the same failures say nothing.
    const std::size_t asked = cloud.requests().size();
    ASSERT_GE(asked, 4u);
    click(item, 2);
    EXPECT_TRUE(cloud.wait_for_requests(asked + 4, timeout));

    // Stopping from the menu turns its item into starting, greys out syncing and the icon.
    const auto layouts = std::ranges::count(desktop.signals(), "LayoutUpdated");
    click(item, 3);
    ASSERT_TRUE(
        desktop.wait_for_signals("LayoutUpdated", static_cast<std::size_t>(layouts) + 1, timeout));
    EXPECT_EQ(menu(item),
              (std::vector<MenuRow>{{1, "显示窗口", true},
                                    {2, "立即同步", false},
                                    {3, "启动守护进程", true},
                                    {4, "---", true},
                                    {5, "退出", true}}));
    EXPECT_EQ(text_property(item, "Status"), "Active");
    EXPECT_EQ(desktop.notices().size(), 1u) << "a repeat of the same failures stays quiet";
}

TEST_F(StatusItemTest, APanelThatComesBackFindsTheIconWhichShowsHidesAndQuits)
{
    ASSERT_TRUE(desktop.own(status_notifier_watcher));
    AppProcess app(temp.base() / "app.err");
    ASSERT_TRUE(desktop.wait_for_items(1, timeout)) << app.errors();
    const std::string item = desktop.items().front();

    // The panel restarts: its watcher goes and comes back, and the icon registers again.
    ASSERT_TRUE(desktop.release(status_notifier_watcher));
    ASSERT_TRUE(desktop.own(status_notifier_watcher));
    ASSERT_TRUE(desktop.wait_for_items(2, timeout)) << app.errors();
    EXPECT_EQ(desktop.items()[1], item);

    // A click on the icon hides the window in front, and another brings it back.
    ASSERT_TRUE(window_shown(true, app)) << app.errors();
    const XWindow window = x_server.viewable_windows().front();
    x_server.watch_focus(window);
    ASSERT_TRUE(x_server.wait_until([&] { return x_server.has_focus(window); }, timeout, &app));
    activate(item);
    EXPECT_TRUE(window_shown(false, app));
    activate(item);
    EXPECT_TRUE(window_shown(true, app));

    // Quit in its menu ends the application.
    click(item, 5);
    EXPECT_EQ(app.wait_for_exit(30s), 0) << app.errors();
}

TEST_F(StatusItemTest, StartedAtLoginTheWindowWaitsWhereATrayHoldsTheApplication)
{
    remember("http://127.0.0.1:" + std::to_string(closed_loopback_port()));

    // No panel: nothing would show that the application runs, so its window opens.
    {
        AppProcess app(temp.base() / "alone.err", {"--background"});
        EXPECT_TRUE(window_shown(true, app)) << app.errors();
    }
    ASSERT_TRUE(display_is_clear());

    // A panel: the window stays hidden while the daemon syncs from the remembered connection;
    // clicking the notice of its failure opens it.
    ASSERT_TRUE(desktop.own(status_notifier_watcher));
    AppProcess app(temp.base() / "tray.err", {"--background"});
    ASSERT_TRUE(desktop.wait_for_items(1, timeout)) << app.errors();
    ASSERT_TRUE(desktop.wait_for_notices(1, timeout)) << app.errors();
    const DesktopBus::Notice notice = desktop.notices().back();
    EXPECT_EQ((std::vector<std::string>{notice.summary, notice.body}), failed_everywhere);
    EXPECT_TRUE(x_server.viewable_windows().empty()) << "the page ran, its window hidden";
    desktop.invoke_action(notice.id, "default");
    EXPECT_TRUE(window_shown(true, app)) << app.errors();
}

// dunst is the notification server (with_dunst): the notices as a real server takes, shows and
// clicks them, which the test's own server cannot tell, as whether it accepts the call at all and
// whether its click reaches the application from the name's owner.
class DunstNoticeTest : public TrayDesktopTest {
protected:
    static constexpr const char* dunst_path = "/org/freedesktop/Notifications";
    static constexpr const char* dunst_interface = "org.dunstproject.cmd0";

    // dunst's own commands and counts, as dunstctl calls and reads them.
    GVariantPtr dunst(const char* command, GVariant* parameters = nullptr) const
    {
        auto reply = desktop.call(std::string(notification_server), dunst_path, dunst_interface,
                                  command, parameters);
        EXPECT_TRUE(reply) << command << ": " << reply.error();
        return reply ? std::move(*reply) : GVariantPtr();
    }
    std::uint32_t dunst_count(const char* which) const
    {
        const auto value =
            desktop.property(std::string(notification_server), dunst_path, dunst_interface, which);
        EXPECT_TRUE(value) << which << ": " << value.error();
        return value ? g_variant_get_uint32(value->get()) : 0;
    }

    // A notice in dunst's history, by the names dunst keeps its fields under.
    static std::string field(GVariant* notice, const char* name)
    {
        const char* text = nullptr;
        return g_variant_lookup(notice, name, "&s", &text) ? text : "(none)";
    }
};

TEST_F(DunstNoticeTest, TheFailedSyncIsOneNoticeWhoseClickOpensTheHiddenWindow)
{
    LoopbackServer cloud; // answers no recipe the page can take
    remember("http://127.0.0.1:" + std::to_string(cloud.port()));
    ASSERT_TRUE(desktop.own(status_notifier_watcher));
    AppProcess app(temp.base() / "app.err", {"--background"});
    ASSERT_TRUE(desktop.wait_for_items(1, timeout)) << app.errors();

    // Four platforms fail in the first sync. dunst puts its popup on the display, which a dock
    // does not list, and the application's window stays hidden.
    ASSERT_TRUE(
        x_server.wait_until([&] { return dunst_count("displayedLength") > 0; }, timeout, &app))
        << app.errors();
    EXPECT_TRUE(x_server.viewable_windows().empty());

    // dunst's click on it, its default action, brings the window up.
    dunst("NotificationAction", g_variant_new("(u)", 0u));
    EXPECT_TRUE(window_shown(true, app)) << app.errors();

    // The incident was one notice, as dunst shows it: the application's name, the Chinese texts
    // word for word and a default action.
    dunst("NotificationCloseAll");
    const GVariantPtr history = dunst("NotificationListHistory");
    ASSERT_TRUE(history);
    GVariantPtr notices(g_variant_get_child_value(history.get(), 0));
    ASSERT_EQ(g_variant_n_children(notices.get()), 1u);
    GVariantPtr notice(g_variant_get_child_value(notices.get(), 0));
    EXPECT_EQ(field(notice.get(), "appname"), "澜岫 Tavrelle 桌面助手");
    EXPECT_EQ(
        (std::vector<std::string>{field(notice.get(), "summary"), field(notice.get(), "body")}),
        failed_everywhere);
    EXPECT_EQ(field(notice.get(), "default_action_name"), "default");
}

} // namespace
} // namespace tavrelle::testing
