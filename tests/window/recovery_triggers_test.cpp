// The system's signals that make the running daemon sync at once, through the real shell and
// page: GIO's network monitor, whose signal the test emits itself, and logind's PrepareForSleep,
// which the test sends under logind's name on a private bus standing in for the system bus (see
// as_system_bus and CMakeLists.txt).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/shell/glib_ptr.hpp"
#include "cloud_process.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_files.hpp"
#include "tests/window/panel_test.hpp"

namespace tavrelle::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

using VariantPtr = GHandle<GVariant, g_variant_unref>;

class RecoveryTriggersTest : public PanelTest {
protected:
    // Starts the daemon on the cloud and waits for its first sync.
    void start()
    {
        ASSERT_GT(cloud.port(), 0) << cloud.error_output();
        type("api-base-input", "http://localhost:" + std::to_string(cloud.port()));
        click("btn-start");
        ASSERT_EQ(log_lines(5).size(), 5U);
    }

    std::size_t gets() const
    {
        std::size_t count = 0;
        std::istringstream lines(read_file_or_empty(request_log));
        for (std::string line; std::getline(lines, line);) {
            if (json::parse(line)["method"] == "GET") {
                ++count;
            }
        }
        return count;
    }

    // Once the page has synced again after saying `reason`: that it said so once, and that the
    // cloud saw one more sync than the start's.
    void expect_one_sync_after(const std::string& reason)
    {
        const auto synced = window().wait_in_page(
            "const lines = document.getElementById('log-output').textContent.split('\\n');"
            "return lines.length >= 10 && lines[4].endsWith(" +
                json(reason).dump() + ");",
            20s);
        ASSERT_TRUE(synced.has_value()) << synced.error();
        ASSERT_TRUE(*synced) << text_of("log-output");
        // Whatever the shell sent the page before this question has reached it by now.
        const std::vector<std::string> lines = messages(log_lines(10));
        EXPECT_EQ(std::ranges::count(lines, reason), 1) << text_of("log-output");
        EXPECT_EQ(
            std::ranges::count_if(
                lines, [](const std::string& line) { return line.starts_with("配方同步完成: "); }),
            8);
        EXPECT_EQ(gets(), 8U);
    }

    TempHome temp;
    const std::filesystem::path request_log = temp.base() / "requests.jsonl";
    CloudProcess cloud{{"--port", "0", "--log-requests", request_log.string()},
                       {{"TAVRELLE_DEV_CLOUD_SIGNING_KEY", "triggers-key"}},
                       temp.base()};
};

TEST_F(RecoveryTriggersTest, ANetworkThatComesBackSyncsTheRunningDaemonAtOnce)
{
    start();
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    const guint changed = g_signal_lookup("network-changed", G_TYPE_NETWORK_MONITOR);
    ASSERT_TRUE(window().wait_until(
        [&] { return g_signal_has_handler_pending(monitor, changed, 0, FALSE) != FALSE; }, 10s))
        << "the shell does not listen to the network monitor";
    // Gone, back, and said again while it is there: one sync.
    for (const gboolean available : std::initializer_list<gboolean>{FALSE, TRUE, TRUE}) {
        g_signal_emit(monitor, changed, 0, available);
    }
    expect_one_sync_after("网络已恢复，立即同步签名配方");
}

TEST_F(RecoveryTriggersTest, WakingFromSleepSyncsTheRunningDaemonAtOnce)
{
    GErrorPtr error;
    const auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, OutError(error)));
    ASSERT_TRUE(bus) << error->message;
    // logind's name, which the private bus lets anyone own.
    const VariantPtr owned(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 4U /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, OutError(error)));
    ASSERT_TRUE(owned) << error->message;
    guint32 ownership = 0;
    g_variant_get(owned.get(), "(u)", &ownership);
    ASSERT_EQ(ownership, 1U) << "not the primary owner of logind's name";
    start();

    // Going to sleep, then waking: one sync.
    for (const gboolean sleeping : std::initializer_list<gboolean>{TRUE, FALSE}) {
        ASSERT_TRUE(g_dbus_connection_emit_signal(
            bus.get(), nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
            "PrepareForSleep", g_variant_new("(b)", sleeping), OutError(error)))
            << error->message;
    }
    expect_one_sync_after("系统已从睡眠中唤醒，立即同步签名配方");
}

} // namespace
} // namespace tavrelle::testing
