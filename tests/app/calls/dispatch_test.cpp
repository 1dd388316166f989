/*
 * Runs dispatch() by command name and payload and compares the exact reply text, the failure text
 * or NotHandled. call() parses payload text and hands it on, and the success_text and failure_text
 * helpers turn the outcome into a string that EXPECT_EQ can compare. Tests that need a payload
 * that is not JSON pass a RawBody to dispatch() directly. The recipe, video and workspace tests
 * work on files under the fixture's temp directory, so within one test later calls can depend on
 * what earlier ones wrote.
 */
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/calls/dispatch.hpp"
#include "temp_home.hpp"
#include "test_files.hpp"

namespace tavrelle {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CoreTest;

using Dispatch = CoreTest;

// Only the deep-payload test goes through this list. A new command is covered there once it is
// added here, and if it rejects a payload without a usable key, it must join the `fails` condition
// in that test too.
constexpr std::string_view command_names[] = {
    "check_system_idle",   "save_cached_recipe",      "load_cached_recipe",
    "inspect_local_video", "list_account_workspaces", "ensure_account_workspace",
};

// A call from parsed JSON text, as the window hands it over.
Outcome call(std::string_view name, std::string_view payload_json)
{
    // json::parse throws on malformed text, so a broken literal in a test ends that test here and
    // never reaches dispatch().
    return dispatch(name, json::parse(payload_json));
}

// An outcome of another kind gives a placeholder instead of the exception std::get would throw, so
// the comparison fails with a readable text and the remaining cases still run.
std::string success_text(const Outcome& outcome)
{
    const auto* success = std::get_if<Success>(&outcome);
    return success != nullptr ? success->json : "<not a success>";
}

std::string failure_text(const Outcome& outcome)
{
    const auto* failure = std::get_if<Failure>(&outcome);
    return failure != nullptr ? failure->text : "<not a failure>";
}

// The idle reply without its time stamp, which the clock decides.
std::string idle_reply_without_time(const Outcome& outcome)
{
    // An outcome that is no success arrives as the placeholder text, which is not JSON, so parse
    // throws and the test fails here.
    json reply = json::parse(success_text(outcome));
    // On a non-const json, operator[] inserts null for a missing key, so a reply without the stamp
    // fails this check instead of breaking the lookup.
    EXPECT_TRUE(reply["timestampMs"].is_number_unsigned());
    // json keeps its keys sorted, so dump() loses the order the reply was written in.
    // IdleReplyKeepsFieldOrder checks that order on the raw text.
    reply.erase("timestampMs");
    return reply.dump();
}

TEST_F(Dispatch, NamesMatchExactly)
{
    // Near misses of real names: other case, outer spaces, dashes for underscores, one letter too
    // many or too few, and nothing at all. The last entry gives its length because
    // check_system_idle has 17 characters, and 18 takes in the NUL that a plain literal would stop
    // at.
    const std::string_view names[] = {
        "Check_system_idle",   "check_system_idle ",
        " check_system_idle",  "CHECK_SYSTEM_IDLE",
        "check-system-idle",   "",
        "load_cached_recipes", "save_cached_recip",
        "plugin:event|listen", std::string_view("check_system_idle\0", 18),
    };
    for (const std::string_view name : names) {
        // PrintToString quotes and escapes the name, which makes outer spaces and the NUL visible
        // in a failure message.
        SCOPED_TRACE(::testing::PrintToString(std::string(name)));
        EXPECT_TRUE(std::holds_alternative<NotHandled>(call(name, "{}")));
    }
}

TEST_F(Dispatch, IdleArgumentsFallBackToDefaults)
{
    struct Case {
        std::string_view payload;
        std::string_view reply; // nlohmann's sorted dump, time stamp removed
    };
    // A threshold counts only as a non-negative whole number: "60", -60, 60.0 and 60.5 all give
    // 900, while 60 is taken. The comparison is inclusive, so 900 reported against 900 is idle and
    // 899 is not, and a threshold of 0 is idle even at 0 seconds. idleSeconds is a reply field and
    // has no effect as an argument.
    constexpr Case cases[] = {
        {"{}", R"({"idleSeconds":0,"isIdle":false,"thresholdSeconds":900})"},
        {"null", R"({"idleSeconds":0,"isIdle":false,"thresholdSeconds":900})"},
        {R"({"thresholdSeconds":"60"})",
         R"({"idleSeconds":0,"isIdle":false,"thresholdSeconds":900})"},
        {R"({"thresholdSeconds":-60})",
         R"({"idleSeconds":0,"isIdle":false,"thresholdSeconds":900})"},
        {R"({"thresholdSeconds":60.0})",
         R"({"idleSeconds":0,"isIdle":false,"thresholdSeconds":900})"},
        {R"({"thresholdSeconds":60.5})",
         R"({"idleSeconds":0,"isIdle":false,"thresholdSeconds":900})"},
        {R"({"thresholdSeconds":60})", R"({"idleSeconds":0,"isIdle":false,"thresholdSeconds":60})"},
        {R"({"reportedIdleSeconds":900})",
         R"({"idleSeconds":900,"isIdle":true,"thresholdSeconds":900})"},
        {R"({"reportedIdleSeconds":899})",
         R"({"idleSeconds":899,"isIdle":false,"thresholdSeconds":900})"},
        {R"({"idleSeconds":5000})", R"({"idleSeconds":0,"isIdle":false,"thresholdSeconds":900})"},
        {R"({"thresholdSeconds":0,"reportedIdleSeconds":null})",
         R"({"idleSeconds":0,"isIdle":true,"thresholdSeconds":0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(idle_reply_without_time(call("check_system_idle", c.payload)), c.reply);
    }
    // A lone brace would not parse as JSON, yet a raw body gives the same defaults as an empty
    // payload.
    EXPECT_EQ(idle_reply_without_time(dispatch("check_system_idle", RawBody{{std::byte{'{'}}})),
              R"({"idleSeconds":0,"isIdle":false,"thresholdSeconds":900})");
}

TEST_F(Dispatch, IdleReplyKeepsFieldOrder)
{
    // Compared as text, since parsing would sort the keys. The expected prefix stops just before
    // the stamp's value, which changes with the clock.
    const std::string reply =
        success_text(call("check_system_idle", R"({"reportedIdleSeconds":3})"));
    EXPECT_TRUE(reply.starts_with(
        R"({"idleSeconds":3,"isIdle":false,"thresholdSeconds":900,"timestampMs":)"))
        << reply;
}

TEST_F(Dispatch, RecipeCommandsTakeKeyedTexts)
{
    const std::string file = (temp.workspace_root() / "_recipes" / "douyin.json").native();
    struct Case {
        std::string_view name;
        std::string_view payload;
        std::string success; // empty: expect `failure`
        std::string_view failure;
    };
    // The rows run in order on one recipe file. The first load finds nothing and gives null; the
    // save without recipeJson stores an empty text, which the next load gives back as "" and not
    // null. " douyin" and "douyin " reach the same file, so outer spaces in the key do not matter.
    // A platform that is missing or not text is rejected like an empty key.
    const Case cases[] = {
        {"load_cached_recipe", R"({"platform":"douyin"})", "null", ""},
        {"save_cached_recipe", R"({"platform":"douyin"})", json(file).dump(), ""},
        {"load_cached_recipe", R"({"platform":"douyin"})", R"("")", ""},
        {"save_cached_recipe", R"({"platform":" douyin","recipeJson":"{\"v\":\"中\"}"})",
         json(file).dump(), ""},
        {"load_cached_recipe", R"({"platform":"douyin ","recipeJson":"ignored"})",
         R"("{\"v\":\"中\"}")", ""},
        {"save_cached_recipe", R"({"platform":1,"recipeJson":"{}"})", "", "accountKey 不能为空"},
        {"save_cached_recipe", R"({"recipeJson":"{}"})", "", "accountKey 不能为空"},
        {"save_cached_recipe", R"("douyin")", "", "accountKey 不能为空"},
        {"load_cached_recipe", R"({"platform":["douyin"]})", "", "accountKey 不能为空"},
        {"load_cached_recipe", "null", "", "accountKey 不能为空"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " " << c.payload);
        const Outcome outcome = call(c.name, c.payload);
        // An empty string can mark the failure rows because a success is JSON text, and even an
        // empty recipe takes two quote characters.
        if (c.success.empty()) {
            EXPECT_EQ(failure_text(outcome), c.failure);
        } else {
            EXPECT_EQ(success_text(outcome), c.success);
        }
    }
}

TEST_F(Dispatch, VideoAndWorkspaceTakeTheBarePayloadString)
{
    testing::write_file(temp.base() / "clip.mp4", "data");
    const std::string clip = (temp.base() / "clip.mp4").native();
    const std::string missing_empty_path =
        R"({"exists":false,"path":"","sizeBytes":0,"extension":"","validFormat":false,)"
        R"("withinSizeLimit":false,"reason":"视频文件不存在或不是常规文件"})";

    EXPECT_EQ(
        success_text(call("inspect_local_video", json(clip).dump())),
        R"({"exists":true,"path":)" + json(clip).dump() +
            R"(,"sizeBytes":4,"extension":"mp4","validFormat":true,"withinSizeLimit":true,"reason":null})");
    // The path must be the payload itself: wrapped in an object it counts as an empty path, which
    // is answered as a missing file and not as a failure.
    EXPECT_EQ(success_text(call("inspect_local_video", json{{"path", clip}}.dump())),
              missing_empty_path);
    EXPECT_EQ(success_text(dispatch("inspect_local_video", RawBody{})), missing_empty_path);

    // The reply repeats the key as given, spaces included, while the folder name drops the outer
    // spaces and turns the inner one into an underscore.
    const std::string profile = success_text(call("ensure_account_workspace", R"("  Shop A  ")"));
    const std::string dir = (temp.workspace_root() / "Shop_A").native();
    EXPECT_TRUE(profile.starts_with(
        R"({"accountKey":"  Shop A  ","sanitizedKey":"Shop_A","profileDir":)" + json(dir).dump() +
        R"(,"storageStatePath":)" + json(dir + "/storage-state.json").dump() + R"(,"cacheDir":)" +
        json(dir + "/cache").dump() + R"(,"createdAtMs":)"))
        << profile;
    EXPECT_EQ(failure_text(call("ensure_account_workspace", R"({"accountKey":"Shop A"})")),
              "accountKey 不能为空");
}

TEST_F(Dispatch, ListingIgnoresThePayload)
{
    // "b" is created before "A", so the expected listing cannot pass by showing the order of
    // creation.
    ASSERT_TRUE(std::holds_alternative<Success>(call("ensure_account_workspace", R"("b")")));
    ASSERT_TRUE(std::holds_alternative<Success>(call("ensure_account_workspace", R"("A")")));
    const std::string_view payloads[] = {"null", "{}", R"({"root":"/"})", "[1,2]", R"("x")", "0"};
    for (const std::string_view payload : payloads) {
        SCOPED_TRACE(payload);
        EXPECT_EQ(success_text(call("list_account_workspaces", payload)), R"(["A","b"])");
    }
    EXPECT_EQ(success_text(dispatch("list_account_workspaces", RawBody{})), R"(["A","b"])");
}

// A hostile payload nests 100,000 levels deep; no command may recurse over it, and dropping it
// must not exhaust the stack either.
TEST_F(Dispatch, DeepPayloadsAreAnsweredLikeAnyOther)
{
    constexpr std::size_t depth = 100'000;
    const std::string deep_array = std::string(depth, '[') + std::string(depth, ']');
    std::string deep_object;
    // Nesting under "platform" makes the very argument the recipe commands read a deep object, so
    // their check of its type meets the nesting too.
    for (std::size_t i = 0; i < depth; ++i) {
        deep_object += R"({"platform":)";
    }
    deep_object += '0';
    deep_object.append(depth, '}');

    const std::string* const payloads[] = {&deep_array, &deep_object};
    for (const std::string* payload : payloads) {
        for (const std::string_view name : command_names) {
            // The label names only the shape, because the payloads themselves run to 200,000 and
            // 1,300,001 characters.
            SCOPED_TRACE(::testing::Message()
                         << name << (payload == &deep_array ? " array" : " object"));
            const Outcome outcome = call(name, *payload);
            // These three need a text key and find none in either shape. The others fall back to
            // defaults, an empty path or no argument at all, and so succeed.
            const bool fails = name == "save_cached_recipe" || name == "load_cached_recipe" ||
                name == "ensure_account_workspace";
            if (fails) {
                EXPECT_EQ(failure_text(outcome), "accountKey 不能为空");
            } else {
                EXPECT_TRUE(std::holds_alternative<Success>(outcome));
            }
        }
        EXPECT_TRUE(std::holds_alternative<NotHandled>(call("unknown", *payload)));
    }
}

} // namespace
} // namespace tavrelle
