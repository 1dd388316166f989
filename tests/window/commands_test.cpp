// Each of the six commands, called from the page through the bridge with the application's own
// dispatch, against a temporary HOME.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_home.hpp"
#include "tests/support/test_files.hpp"
#include "tests/window/harness.hpp"

namespace tavrelle::testing {
namespace {

class CommandsTest : public WindowTest {
protected:
    // The shape settle gives for a call rejected with a plain string, shared by the tests below.
    static nlohmann::json rejected(std::string_view text)
    {
        return {{"rejected", text}, {"type", "string"}};
    }

    // Belongs to the fixture, so what one test stores is not there for the next.
    TempHome temp;
};

// Which arguments the idle check takes is dispatch's table (tests/app/calls/dispatch_test.cpp);
// here only that the page's values arrive as the page wrote them: numbers as numbers, a string as a
// string, and bytes as a raw body.
TEST_F(CommandsTest, CheckSystemIdleGetsThePagesValuesAsTheyWere)
{
    struct Case {
        std::string_view payload;
        int threshold;
        int idle;
        bool is_idle;
    };
    // One second either side of the threshold decides the first two rows. Bytes carry no named
    // values, so the defaults of 900 and 0 come back. The string '60' is not converted: the
    // threshold stays at 900, and an idle time of exactly 900 counts as idle, so the limit is
    // inclusive.
    const std::vector<Case> cases{
        {"{ thresholdSeconds: 60, reportedIdleSeconds: 61 }", 60, 61, true},
        {"{ thresholdSeconds: 60, reportedIdleSeconds: 59 }", 60, 59, false},
        {"new Uint8Array([1, 2, 3])", 900, 0, false},
        {"{ thresholdSeconds: '60', reportedIdleSeconds: 900 }", 900, 900, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.payload);
        const nlohmann::json answer = settle("check_system_idle", row.payload);
        ASSERT_TRUE(answer.contains("resolved")) << answer;
        const nlohmann::json& status = answer.at("resolved");
        EXPECT_EQ(status.at("thresholdSeconds"), row.threshold);
        EXPECT_EQ(status.at("idleSeconds"), row.idle);
        EXPECT_EQ(status.at("isIdle"), row.is_idle);
        // The bound pins the unit: a count of seconds since the epoch would be about a thousand
        // times too small.
        EXPECT_GT(status.at("timestampMs").get<double>(), 1.7e12);
    }
}

TEST_F(CommandsTest, RecipeCacheStoresAndReadsBackThroughThePage)
{
    const auto file = temp.workspace_root() / "_recipes" / "douyin.json";
    const std::string bundle = R"({"recipe":{"version":"1.2.0"},"signature":"签名"})";
    // Nothing is stored yet, and that is answered with null, not with an error.
    EXPECT_EQ(settle("load_cached_recipe", "{ platform: 'douyin' }"),
              (nlohmann::json{{"resolved", nullptr}}));
    // The bundle is JSON text passed as a string. Dumping it once more yields a quoted literal
    // with its inner quotes escaped, which JavaScript reads back as the same text.
    EXPECT_EQ(settle("save_cached_recipe",
                     "{ platform: 'douyin', recipeJson: " + nlohmann::json(bundle).dump() + " }"),
              (nlohmann::json{{"resolved", file.native()}}));
    // The file must hold the text exactly as sent, neither parsed nor formatted again, including
    // the characters outside ASCII.
    EXPECT_EQ(read_file(file), bundle);
    EXPECT_EQ(settle("load_cached_recipe", "{ platform: 'douyin' }"),
              (nlohmann::json{{"resolved", bundle}}));
    // Each platform has its own entry, so storing one leaves the other empty.
    EXPECT_EQ(settle("load_cached_recipe", "{ platform: 'bilibili' }"),
              (nlohmann::json{{"resolved", nullptr}}));
    // A platform that is a number and one that is absent are refused with the same text.
    EXPECT_EQ(settle("save_cached_recipe", "{ platform: 5, recipeJson: '{}' }"),
              rejected("accountKey 不能为空"));
    EXPECT_EQ(settle("load_cached_recipe", "{}"), rejected("accountKey 不能为空"));
}

TEST_F(CommandsTest, InspectLocalVideoTakesTheBarePath)
{
    const auto video = temp.base() / "clip.MP4";
    // Eighteen bytes, the sizeBytes expected below. The content is no video, yet validFormat is
    // true, so the format is judged without it; the extension is reported in lower case.
    write_file(video, "not really a video");
    const nlohmann::json checked =
        settle("inspect_local_video", nlohmann::json(video.native()).dump());
    // Comparing the dumped text is stricter than comparing values: nlohmann::json treats 18 and
    // 18.0 as equal, but they are written differently.
    EXPECT_EQ(
        checked.at("resolved").dump(),
        nlohmann::json::parse(
            R"({"exists":true,"path":)" + nlohmann::json(video.native()).dump() +
            R"(,"sizeBytes":18,"extension":"mp4","validFormat":true,"withinSizeLimit":true,"reason":null})")
            .dump());
    // An object holding the path gives the command the empty path: a missing file.
    const nlohmann::json wrapped =
        settle("inspect_local_video", "{ path: " + nlohmann::json(video.native()).dump() + " }");
    EXPECT_EQ(wrapped.at("resolved").at("exists"), false);
    EXPECT_EQ(wrapped.at("resolved").at("path"), "");
    EXPECT_EQ(wrapped.at("resolved").at("reason"), "视频文件不存在或不是常规文件");
}

TEST_F(CommandsTest, AccountWorkspacesAreCreatedAndListed)
{
    EXPECT_EQ(settle("list_account_workspaces", "null"),
              (nlohmann::json{{"resolved", nlohmann::json::array()}}));
    // The key has outer spaces, an inner space and characters outside ASCII. It comes back
    // unchanged as accountKey, while the directory is named after sanitizedKey.
    const nlohmann::json ensured = settle("ensure_account_workspace", "'  账号 A-1  '");
    ASSERT_TRUE(ensured.contains("resolved")) << ensured;
    const nlohmann::json& profile = ensured.at("resolved");
    EXPECT_EQ(profile.at("accountKey"), "  账号 A-1  ");
    // Taken from the answer and not spelled out, so this test does not fix how a key is sanitised,
    // only that the paths and the list agree with it.
    const std::string key = profile.at("sanitizedKey").get<std::string>();
    EXPECT_EQ(profile.at("profileDir"), (temp.workspace_root() / key).native());
    // A new workspace already has its state file, holding empty lists of cookies and origins.
    EXPECT_EQ(read_file(profile.at("storageStatePath").get<std::string>()),
              R"({"cookies":[],"origins":[]})");
    EXPECT_TRUE(std::filesystem::is_directory(profile.at("cacheDir").get<std::string>()));
    // The list holds sanitised keys, and the payload makes no difference to it.
    EXPECT_EQ(settle("list_account_workspaces", "{ any: 'payload' }"),
              (nlohmann::json{{"resolved", nlohmann::json::array({key})}}));
    // The command takes the bare string; an object around it counts as an empty key.
    EXPECT_EQ(settle("ensure_account_workspace", "{ accountKey: 'A-1' }"),
              rejected("accountKey 不能为空"));
}

TEST_F(CommandsTest, UnknownAndShellCommandNamesAreRefused)
{
    // Names are matched exactly: a capital letter or a trailing space makes another name. The name
    // is put into the text unchanged, which leaves two spaces before "not" both for the trailing
    // space and for the empty name.
    const std::vector<std::pair<std::string_view, std::string_view>> cases{
        {"Check_system_idle", "Command Check_system_idle not found"},
        {"check_system_idle ", "Command check_system_idle  not found"},
        {"", "Command  not found"},
        {"plugin:window|close", "Command plugin:window|close not allowed by ACL"},
        {"plugin:path|resolve_directory",
         "Command plugin:path|resolve_directory not allowed by ACL"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(settle(name, "{}"), rejected(text));
    }
}

} // namespace
} // namespace tavrelle::testing
