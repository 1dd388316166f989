// The first main task from button to file, in the real window: the panel drives the daemon, the
// page fetches signed bundles from a local dev cloud through the policy, and the bridge stores
// them under a temporary home.
#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/journal/journal_files.hpp"
#include "cloud_process.hpp"
#include "tests/support/environment.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_files.hpp"
#include "tests/window/panel_test.hpp"

namespace tavrelle::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kPlatforms[] = {"douyin", "xiaohongshu", "channels", "bilibili"};
constexpr const char* kE2eToken = "e2e-token-0f3a";

// A dev cloud for one test: signed with a fixed key, guarded by kE2eToken, logging its requests.
struct Cloud {
    explicit Cloud(const std::filesystem::path& scratch, std::vector<std::string> extra = {})
        : request_log(scratch / ("requests-" + std::to_string(++count) + ".jsonl"))
        , process(arguments(request_log, std::move(extra)),
                  {{"TAVRELLE_DEV_CLOUD_TOKEN", kE2eToken},
                   {"TAVRELLE_DEV_CLOUD_SIGNING_KEY", "e2e-key"}},
                  scratch)
    {
    }

    static std::vector<std::string> arguments(const std::filesystem::path& log,
                                              std::vector<std::string> extra)
    {
        std::vector<std::string> args{"--port", "0", "--log-requests", log.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    std::string base() const { return "http://localhost:" + std::to_string(process.port()); }

    // The GET requests it has seen, as logged (OPTIONS preflights left out).
    std::vector<json> gets() const
    {
        std::vector<json> requests;
        std::istringstream lines(read_file_or_empty(request_log));
        for (std::string line; std::getline(lines, line);) {
            json request = json::parse(line);
            if (request["method"] == "GET") {
                requests.push_back(std::move(request));
            }
        }
        return requests;
    }

    // The bundle it hands out for `platform`, asked for directly.
    json bundle(const char* platform) const
    {
        httplib::Client client("127.0.0.1", process.port());
        const auto response = client.Get(
            (std::string("/api/local-assistant/recipes/latest?platform=") + platform).c_str(),
            {{"Authorization", std::string("Bearer ") + kE2eToken}});
        return response ? json::parse(response->body)["bundle"] : json();
    }

    static inline int count = 0;
    std::filesystem::path request_log;
    CloudProcess process;
};

class E2eSyncTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(window().reload()) << "reload failed";
        // The page tries a failed sync again after a random share of 30 s, which may be next to
        // nothing; these tests count requests, so the first retry waits the whole 30 s, longer
        // than any of them runs on after a failure.
        set_retry_timing("timing.random = () => 1;");
    }

    static std::vector<std::string> completed(const char* version)
    {
        std::vector<std::string> lines;
        for (const char* platform : kPlatforms) {
            lines.insert(lines.begin(),
                         std::string("配方同步完成: ") + platform + " -> v" + version);
        }
        return lines;
    }

    void start_with(const Cloud& cloud, std::string_view token = kE2eToken)
    {
        type("api-base-input", cloud.base());
        type("token-input", token);
        click("btn-start");
    }

    TempHome temp;
    const std::filesystem::path scratch = temp.base();
};

// What the page logs reaches the desktop's kept log through the bridge, as the page shows it,
// oldest first, and without the token.
TEST_F(E2eSyncTest, TheLogReachesTheKeptLogAsShown)
{
    const Cloud cloud(scratch);
    start_with(cloud);
    std::vector<std::string> shown = log_lines(5);
    ASSERT_EQ(shown.size(), 5u);
    const auto kept_file = journal_folder(get_env("XDG_STATE_HOME").value()) / "log.txt";
    const auto monitor = watch_file(kept_file);
    std::string expected;
    for (auto line = shown.rbegin(); line != shown.rend(); ++line) {
        expected += *line + "\n";
    }
    EXPECT_TRUE(
        window().wait_until([&] { return read_file_or_empty(kept_file).ends_with(expected); },
                            std::chrono::seconds(10)))
        << read_file_or_empty(kept_file);
    EXPECT_EQ(read_file_or_empty(kept_file).find(kE2eToken), std::string::npos);
}

TEST_F(E2eSyncTest, OnLoadThePanelShowsItsDefaults)
{
    const json state = page(R"(
        const value = (id) => document.getElementById(id).value;
        return { badge: document.getElementById('status-badge').textContent, api: value('api-base-input'),
                 token: value('token-input'), log: document.getElementById('log-output').textContent };)");
    EXPECT_EQ(state,
              json({{"badge", "待启动"},
                    {"api", "http://localhost:3000"},
                    {"token", ""},
                    {"log", "等待初始化..."}}));
}

TEST_F(E2eSyncTest, StartSyncsEveryPlatformIntoTheNativeStore)
{
    const Cloud cloud(scratch);
    ASSERT_GT(cloud.process.port(), 0) << cloud.process.error_output();
    start_with(cloud);
    EXPECT_EQ(text_of("status-badge"), "运行中");

    std::vector<std::string> expected = completed("1.0.0");
    expected.push_back("守护进程已启动（API: " + cloud.base() + "）");
    const std::vector<std::string> lines = log_lines(5);
    EXPECT_EQ(messages(lines), expected);
    EXPECT_EQ(text_of("log-output").find(kE2eToken), std::string::npos)
        << "the token must never reach the log";

    const std::vector<json> gets = cloud.gets();
    ASSERT_EQ(gets.size(), 4u);
    for (std::size_t i = 0; i < gets.size(); ++i) {
        SCOPED_TRACE(kPlatforms[i]);
        EXPECT_EQ(gets[i]["query"], std::string("platform=") + kPlatforms[i]);
        EXPECT_EQ(gets[i]["authorization"], "matched");
    }
    for (const char* platform : kPlatforms) {
        SCOPED_TRACE(platform);
        const std::string stored = read_file_or_empty(temp.workspace_root() / "_recipes" /
                                                      (std::string(platform) + ".json"));
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(json::parse(stored), cloud.bundle(platform));
        EXPECT_EQ(stored, json::parse(stored).dump())
            << "the store keeps compact JSON in the cloud's key order";
    }
    // For a person to look at: the panel after its first sync.
    EXPECT_TRUE(window().screenshot("e2e-after-first-sync"));
}

TEST_F(E2eSyncTest, AMisbehavingPlatformFailsAloneAndSyncKeepsTheAppliedConfiguration)
{
    const Cloud cloud(scratch, {"--wrong-algorithm", "channels"});
    const Cloud other(scratch);
    start_with(cloud);
    const std::vector<std::string> expected{
        "配方同步完成: bilibili -> v1.0.0",
        "配方同步失败: channels (收到未签名或算法不合法的配方包: channels)",
        "配方同步完成: xiaohongshu -> v1.0.0",
        "配方同步完成: douyin -> v1.0.0",
        "守护进程已启动（API: " + cloud.base() + "）",
    };
    EXPECT_EQ(messages(log_lines(5)), expected);
    EXPECT_FALSE(std::filesystem::exists(temp.workspace_root() / "_recipes" / "channels.json"));

    click("btn-stop");
    EXPECT_EQ(text_of("status-badge"), "已停止");
    EXPECT_EQ(messages(log_lines(6)).front(), "守护进程已停止");

    // Typed but not applied: the sync button keeps to what the last start applied.
    type("api-base-input", other.base());
    type("token-input", "not-applied");
    click("btn-sync-recipes");
    const std::vector<std::string> after = messages(log_lines(10));
    ASSERT_GE(after.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 4),
              std::vector<std::string>(expected.begin(), expected.begin() + 4));
    const std::vector<json> gets = cloud.gets();
    ASSERT_EQ(gets.size(), 8u);
    for (const json& request : gets) {
        EXPECT_EQ(request["authorization"], "matched");
    }
    EXPECT_TRUE(other.gets().empty());
}

TEST_F(E2eSyncTest, AFailingReplyIsLoggedWithItsHttpStatusAndTheStoredBundleStays)
{
    const Cloud healthy(scratch);
    const Cloud failing(scratch, {"--status-500", "xiaohongshu"});
    start_with(healthy);
    ASSERT_EQ(log_lines(5).size(), 5u);
    click("btn-stop");
    const std::filesystem::path stored = temp.workspace_root() / "_recipes" / "xiaohongshu.json";
    const std::string before = read_file_or_empty(stored);
    ASSERT_FALSE(before.empty());

    // A new start reads the stored bundles again, so every platform offers its version.
    start_with(failing);
    std::vector<std::string> lines = messages(log_lines(11));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              std::vector<std::string>({
                  "配方同步完成: bilibili -> v1.0.0",
                  "配方同步完成: channels -> v1.0.0",
                  "配方同步失败: xiaohongshu (HTTP 500)",
                  "配方同步完成: douyin -> v1.0.0",
                  "守护进程已启动（API: " + failing.base() + "）",
              }));
    EXPECT_EQ(read_file_or_empty(stored), before) << "a failed sync keeps the stored bundle";
    const std::vector<json> gets = failing.gets();
    ASSERT_EQ(gets.size(), 4u);
    EXPECT_EQ(gets[1]["query"], "platform=xiaohongshu&currentVersion=1.0.0");

    // A refused token fails every platform with the status the cloud answered.
    click("btn-stop");
    start_with(failing, "not-the-token");
    lines = messages(log_lines(17));
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              std::vector<std::string>({
                  "配方同步失败: bilibili (HTTP 401)",
                  "配方同步失败: channels (HTTP 401)",
                  "配方同步失败: xiaohongshu (HTTP 401)",
                  "配方同步失败: douyin (HTTP 401)",
              }));
    for (const char* platform : kPlatforms) {
        SCOPED_TRACE(platform);
        EXPECT_EQ(json::parse(read_file_or_empty(temp.workspace_root() / "_recipes" /
                                                 (std::string(platform) + ".json"))),
                  healthy.bundle(platform));
    }
}

TEST_F(E2eSyncTest, AReloadStartsFromTheDefaultsAndFindsTheStoredBundles)
{
    const Cloud cloud(scratch);
    start_with(cloud);
    ASSERT_EQ(log_lines(5).size(), 5u);

    ASSERT_TRUE(window().reload());
    EXPECT_EQ(page("return document.getElementById('api-base-input').value;"),
              "http://localhost:3000");
    EXPECT_EQ(page("return document.getElementById('token-input').value;"), "");
    EXPECT_EQ(text_of("status-badge"), "待启动");
    EXPECT_EQ(text_of("log-output"), "等待初始化...");

    start_with(cloud);
    std::vector<std::string> expected = completed("1.0.0");
    expected.push_back("守护进程已启动（API: " + cloud.base() + "）");
    EXPECT_EQ(messages(log_lines(5)), expected);
    const std::vector<json> gets = cloud.gets();
    ASSERT_EQ(gets.size(), 8u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(kPlatforms[i]);
        EXPECT_EQ(gets[4 + i]["query"],
                  std::string("platform=") + kPlatforms[i] + "&currentVersion=1.0.0");
    }
}

TEST_F(E2eSyncTest, ACloudThatIsDownAtStartSyncsEveryPlatformOnceItIsBackWithNoInput)
{
    // Where a cloud was: nothing answers on its port until the next one listens there.
    int port = 0;
    {
        Cloud gone(scratch);
        port = gone.process.port();
        ASSERT_GT(port, 0) << gone.process.error_output();
        gone.process.stop(SIGTERM);
    }
    // The product's backoff at a sixtieth of its pace: retry n waits 500 ms × 2^n where the
    // product waits a random share of 30 s × 2^n. The whole step, so that the cloud comes back
    // well inside a wait and not in the middle of a sync.
    set_retry_timing("timing.baseMs = 500;");
    const std::string base = "http://localhost:" + std::to_string(port);
    type("api-base-input", base);
    type("token-input", kE2eToken);
    click("btn-start");
    // The start's sync and two retries, 0.5 s and 1.5 s after it, fail whole; the next retry
    // waits 2 s.
    const auto failed_thrice = window().wait_in_page(
        "return document.getElementById('log-output').textContent.split('\\n')"
        ".filter((line) => line.includes('配方同步失败: bilibili (')).length >= 3;",
        20s);
    ASSERT_TRUE(failed_thrice.has_value()) << failed_thrice.error();
    ASSERT_TRUE(*failed_thrice) << text_of("log-output");
    const std::vector<std::string> down = messages(log_lines(13));
    ASSERT_EQ(down.size(), 13U);
    EXPECT_EQ(down.back(), "守护进程已启动（API: " + base + "）");
    for (std::size_t i = 0; i < 12; ++i) {
        const std::string platform = kPlatforms[3 - i % 4];
        EXPECT_TRUE(down[i].starts_with("配方同步失败: " + platform + " (")) << down[i];
    }

    const Cloud cloud(scratch, {"--port", std::to_string(port)});
    ASSERT_EQ(cloud.process.port(), port) << cloud.process.error_output();
    const auto synced = window().wait_in_page(
        "const lines = document.getElementById('log-output').textContent.split('\\n');"
        "return ['bilibili', 'channels', 'xiaohongshu', 'douyin'].every("
        "  (platform, i) => (lines[i] ?? '').endsWith(`配方同步完成: ${platform} -> v1.0.0`));",
        20s);
    ASSERT_TRUE(synced.has_value()) << synced.error();
    ASSERT_TRUE(*synced) << text_of("log-output");
    const std::vector<json> gets = cloud.gets();
    ASSERT_EQ(gets.size(), 4U) << "one sync once the cloud is back";
    for (std::size_t i = 0; i < gets.size(); ++i) {
        SCOPED_TRACE(kPlatforms[i]);
        EXPECT_EQ(gets[i]["query"], std::string("platform=") + kPlatforms[i]);
        EXPECT_EQ(gets[i]["authorization"], "matched");
        EXPECT_EQ(json::parse(read_file_or_empty(temp.workspace_root() / "_recipes" /
                                                 (std::string(kPlatforms[i]) + ".json"))),
                  cloud.bundle(kPlatforms[i]));
    }
    EXPECT_EQ(text_of("status-badge"), "运行中");
}

TEST_F(E2eSyncTest, TheLogHeaderRowKeepsItsLayoutUnderTheStylePolicy)
{
    const json rows = page(R"(
        const style = (element) => getComputedStyle(element);
        const header = document.getElementById('btn-sync-recipes').parentElement;
        const controls = document.getElementById('btn-start').parentElement;
        return { header: [style(header).justifyContent, style(header).marginBottom],
                 controls: [style(controls).justifyContent, style(controls).marginBottom],
                 attribute: header.getAttribute('style') };)");
    EXPECT_EQ(rows["header"], json({"space-between", "8px"}));
    EXPECT_EQ(rows["controls"], json({"normal", "0px"}));
    EXPECT_EQ(rows["attribute"], "justify-content: space-between; margin-bottom: 8px");
}

} // namespace
} // namespace tavrelle::testing
