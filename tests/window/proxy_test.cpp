// The page's token never crosses a proxy in clear: with a proxy for every host, named by the
// environment (as libproxy reads it on most desktops) or by the desktop's own settings, a sync
// from a cloud on this machine reaches the cloud and not the proxy, while HTTPS to any other
// host, on any port, still goes through the proxy. Each suite sets its proxy up before the
// window opens, so each runs in a process of its own (see CMakeLists.txt).
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cloud_process.hpp"
#include "tests/support/environment.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_files.hpp"
#include "tests/window/loopback_server.hpp"
#include "tests/window/panel_test.hpp"

namespace tavrelle::testing {
namespace {

constexpr const char* kProxyToken = "proxy-test-token-7d1b";

// Takes whatever comes, keeps its head, and answers as a proxy that cannot reach anything.
constexpr std::string_view bad_gateway = "HTTP/1.1 502 Bad Gateway\r\n"
                                         "Content-Length: 0\r\n"
                                         "Connection: close\r\n\r\n";

LoopbackServer& recording_proxy()
{
    static LoopbackServer proxy(bad_gateway);
    return proxy;
}

std::string proxy_address()
{
    return "http://127.0.0.1:" + std::to_string(recording_proxy().port());
}

// Whatever the machine running the tests has set about proxies and its desktop goes, so that
// only what a suite sets counts.
void clear_proxy_environment()
{
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
          "no_proxy", "NO_PROXY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
          "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "GIO_USE_PROXY_RESOLVER"}) {
        set_env(name, std::nullopt);
    }
}

class ProxyTest : public PanelTest {
protected:
    // Syncs every platform from `base` and returns the first four messages of the log after it.
    static std::vector<std::string> sync_from(const std::string& base, std::size_t lines_before)
    {
        type("api-base-input", base);
        type("token-input", kProxyToken);
        click("btn-start");
        std::vector<std::string> lines = messages(log_lines(lines_before + 5));
        click("btn-stop");
        lines.resize(std::min<std::size_t>(lines.size(), 4));
        return lines;
    }

    void syncs_from_this_machine_reach_the_cloud_and_not_the_proxy()
    {
        const CloudProcess cloud({"--port", "0"},
                                 {{"TAVRELLE_DEV_CLOUD_TOKEN", kProxyToken},
                                  {"TAVRELLE_DEV_CLOUD_SIGNING_KEY", "proxy-test-key"}},
                                 temp.base());
        ASSERT_GT(cloud.port(), 0) << cloud.error_output();
        const std::string port = std::to_string(cloud.port());
        const std::size_t proxied_before = recording_proxy().requests().size();
        const std::vector<std::string> synced{
            "配方同步完成: bilibili -> v1.0.0",
            "配方同步完成: channels -> v1.0.0",
            "配方同步完成: xiaohongshu -> v1.0.0",
            "配方同步完成: douyin -> v1.0.0",
        };
        std::size_t lines = 0;
        for (const std::string& base : {"http://127.0.0.1:" + port, "http://localhost:" + port}) {
            SCOPED_TRACE(base);
            EXPECT_EQ(sync_from(base, lines), synced);
            lines += 6; // the start, four syncs and the stop
        }
        const std::vector<std::string> proxied = recording_proxy().requests();
        EXPECT_EQ(proxied.size(), proxied_before) << "the proxy was asked for: " << proxied.back();
    }

    void https_elsewhere_still_takes_the_proxy()
    {
        const auto failed = page(R"(
            try { await fetch('https://cloud.invalid:8443/api/local-assistant/recipes/latest'); return false; }
            catch (error) { return true; })");
        EXPECT_EQ(failed, true) << "nothing answers for that host";
        const std::vector<std::string> proxied = recording_proxy().requests();
        ASSERT_FALSE(proxied.empty()) << "the request went around the proxy";
        EXPECT_TRUE(proxied.back().starts_with("CONNECT cloud.invalid:8443 HTTP/1.1\r\n"))
            << proxied.back();
    }

    TempHome temp;
};

// http_proxy and friends name the proxy for every host, as a desktop's network settings or a
// user's profile set them.
class EnvironmentProxyTest : public ProxyTest {
protected:
    static void SetUpTestSuite()
    {
        clear_proxy_environment();
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
            set_env(name, proxy_address());
        }
        WindowTest::SetUpTestSuite();
    }
};

TEST_F(EnvironmentProxyTest, SyncsFromThisMachineReachTheCloudAndNotTheProxy)
{
    syncs_from_this_machine_reach_the_cloud_and_not_the_proxy();
}

TEST_F(EnvironmentProxyTest, HttpsToAnotherHostOnAnyPortStillTakesTheProxy)
{
    https_elsewhere_still_takes_the_proxy();
}

// GNOME's proxy settings name the proxy for every host and leave no host out, this machine
// included; GLib reads them from a settings file of the suite's own.
class DesktopProxyTest : public ProxyTest {
protected:
    static void SetUpTestSuite()
    {
        static const TempDir config("tavrelle-desktop-proxy-");
        const std::string port = std::to_string(recording_proxy().port());
        const std::filesystem::path settings = config.path() / "glib-2.0" / "settings";
        std::filesystem::create_directories(settings);
        std::string keyfile = "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n";
        for (const char* scheme : {"http", "https"}) {
            keyfile += std::string("\n[system/proxy/") + scheme +
                "]\nhost='127.0.0.1'\nport=" + port + "\n";
        }
        write_file(settings / "keyfile", keyfile);
        clear_proxy_environment();
        set_env("XDG_CURRENT_DESKTOP", "GNOME");
        set_env("GSETTINGS_BACKEND", "keyfile");
        set_env("XDG_CONFIG_HOME", config.path().string());
        WindowTest::SetUpTestSuite();
    }
};

TEST_F(DesktopProxyTest, SyncsFromThisMachineReachTheCloudAndNotTheProxy)
{
    syncs_from_this_machine_reach_the_cloud_and_not_the_proxy();
}

TEST_F(DesktopProxyTest, HttpsToAnotherHostOnAnyPortStillTakesTheProxy)
{
    https_elsewhere_still_takes_the_proxy();
}

} // namespace
} // namespace tavrelle::testing
