/*
 * Runs the command-line tool as a child process against a temporary home and checks its exit code,
 * standard output and standard error. An answered call prints one line of JSON and exits 0 for a
 * result, 1 for an error or a refused command and 2 for an unknown one. Input that cannot become a
 * call exits 64, with nothing on standard output and the reason on standard error. Other tests
 * compare the tool's line with the reply built in this process, and check that a bad payload
 * leaves no files behind. Commands write into the temporary home, so the order of calls within a
 * test matters.
 */
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/calls/acl.hpp"
#include "app/calls/dispatch.hpp"
#include "app/calls/reply_envelope.hpp"
#include "subprocess.hpp"
#include "temp_home.hpp"
#include "test_files.hpp"

namespace tavrelle {
namespace {

namespace fs = std::filesystem;
using testing::CoreTest;

using InvokeTool = CoreTest;

// Stands in an expected line for the time of the call, which no test can know beforehand.
constexpr std::string_view clock_token = "<ms>";

// `actual` equals `expected` where the clock token, if any, stands for a run of digits.
bool matches(const std::string& actual, const std::string& expected)
{
    // Only the first token is special. A second one would be compared as plain text in the tail.
    const std::size_t token = expected.find(clock_token);
    if (token == std::string::npos) {
        return actual == expected;
    }
    const std::string_view head = std::string_view(expected).substr(0, token);
    const std::string_view tail = std::string_view(expected).substr(token + clock_token.size());
    // The length check demands at least one digit and keeps head and tail from overlapping, and
    // without it the subtraction below could wrap around. With a head of 4 characters and a tail
    // of 1, an output of 5 characters fails and one of 6 leaves a single digit to test.
    if (actual.size() <= head.size() + tail.size() || !actual.starts_with(head) ||
        !actual.ends_with(tail)) {
        return false;
    }
    const std::string_view digits =
        std::string_view(actual).substr(head.size(), actual.size() - head.size() - tail.size());
    // An empty run would pass this test, which is why the length is checked first.
    return std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

// The rows share one home and depend on their order: the load reads what the save before it wrote,
// and the listing expects the _recipes directory that the save made.
TEST_F(InvokeTool, PrintsOneLineAndExitsByOutcome)
{
    // Pasted into the expected JSON as it is, so the temporary path must hold no character that
    // JSON escapes.
    const std::string recipes = (temp.workspace_root() / "_recipes").native();
    // Half a mebibyte goes in through standard input and comes back on standard output. The letter
    // z needs no escaping, so the same string serves in the payload and in the reply.
    const std::string big_bundle = std::string(512 * 1024, 'z');
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        bool home_set;
        int exit_code;
        std::string out; // exact, but for the clock token
        bool complains;  // something on standard error
    };
    // Zero idle seconds count as idle only when the threshold is 0 as well. The raw row sends a
    // threshold of 1 and still gets 900, because a raw body is not read as arguments. The name
    // that is not UTF-8 comes back with its bad byte replaced by U+FFFD, written here as its three
    // bytes, so the reply stays valid JSON.
    const Case cases[] = {
        {"idle, no payload",
         {"check_system_idle"},
         "",
         true,
         0,
         R"({"ok":{"idleSeconds":0,"isIdle":false,"thresholdSeconds":900,"timestampMs":<ms>}})"
         "\n",
         false},
        {"idle with arguments",
         {"check_system_idle", R"({"thresholdSeconds":0})"},
         "",
         true,
         0,
         R"({"ok":{"idleSeconds":0,"isIdle":true,"thresholdSeconds":0,"timestampMs":<ms>}})"
         "\n",
         false},
        {"raw body",
         {"check_system_idle", "--raw"},
         R"({"thresholdSeconds":1})",
         true,
         0,
         R"({"ok":{"idleSeconds":0,"isIdle":false,"thresholdSeconds":900,"timestampMs":<ms>}})"
         "\n",
         false},
        {"save from stdin",
         {"save_cached_recipe", "-"},
         R"({"platform":"douyin","recipeJson":")" + big_bundle + R"("})",
         true,
         0,
         R"({"ok":")" + recipes + "/douyin.json\"}\n",
         false},
        {"load after save",
         {"load_cached_recipe", R"({"platform":"douyin"})"},
         "",
         true,
         0,
         R"({"ok":")" + big_bundle + "\"}\n",
         false},
        {"load of nothing",
         {"load_cached_recipe", R"({"platform":"bilibili"})"},
         "",
         true,
         0,
         "{\"ok\":null}\n",
         false},
        {"listing", {"list_account_workspaces"}, "", true, 0, "{\"ok\":[\"_recipes\"]}\n", false},
        {"command error",
         {"ensure_account_workspace", R"({"accountKey":"Shop"})"},
         "",
         true,
         1,
         "{\"error\":\"accountKey 不能为空\"}\n",
         false},
        {"no home",
         {"list_account_workspaces"},
         "",
         false,
         1,
         "{\"error\":\"无法定位用户主目录（HOME / USERPROFILE 均未设置）\"}\n",
         false},
        {"unknown name",
         {"Check_system_idle"},
         "",
         true,
         2,
         "{\"error\":\"Command Check_system_idle not found\"}\n",
         false},
        {"name needing escapes",
         {"say \"hi\""},
         "",
         true,
         2,
         "{\"error\":\"Command say \\\"hi\\\" not found\"}\n",
         false},
        {"shell command, refused as in the window",
         {"plugin:window|close"},
         "",
         true,
         1,
         "{\"error\":\"Command plugin:window|close not allowed by ACL\"}\n",
         false},
        {"name not UTF-8",
         {"bad\xFF"},
         "",
         true,
         2,
         "{\"error\":\"Command bad\xEF\xBF\xBD not found\"}\n",
         false},
        {"payload not JSON", {"check_system_idle", "{bad"}, "", true, 64, "", true},
        {"stdin not JSON", {"check_system_idle", "-"}, "{bad", true, 64, "", true},
        {"payload not UTF-8", {"check_system_idle", "\"\xFF\""}, "", true, 64, "", true},
        {"no name", {}, "", true, 64, "", true},
        {"too many arguments", {"check_system_idle", "{}", "{}"}, "", true, 64, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each row, since the row without a home would otherwise leave HOME unset
        // for those after it.
        testing::set_env("HOME", c.home_set ? std::optional(temp.home().native()) : std::nullopt);
        const auto result =
            testing::run_process(TAVRELLE_INVOKE_PATH, c.args, c.input, temp.base());
        EXPECT_EQ(result.exit_code, c.exit_code);
        // Messages are cut to 300 characters because the large bundle would flood the log.
        EXPECT_TRUE(matches(result.out, c.out))
            << "stdout: " << result.out.substr(0, 300) << "\nexpected: " << c.out.substr(0, 300);
        // Checks only whether something was written, and the wording is left to the tests of
        // refused input.
        EXPECT_EQ(!result.err.empty(), c.complains) << "stderr: " << result.err;
    }
}

// Standard input from a file of `size` zero bytes that takes no disk space.
testing::ProcessResult run_with_sparse_input(const testing::TempHome& temp, std::string_view name,
                                             std::string_view source, std::uint64_t size)
{
    // Each call uses the same file name, so only one such file exists at a time in a test's home.
    const fs::path input = temp.base() / "sparse-input";
    testing::make_sparse_file(input, size);
    // The shell opens the file as standard input, so the content never has to be held in a string
    // here. Tool path, command, source and file arrive as $0 to $3, which spares them any quoting
    // in the script. With exec the tool replaces the shell, so the exit code is the tool's own.
    return testing::run_process("/bin/sh",
                                {"-c", R"(exec "$0" "$1" "$2" < "$3")", TAVRELLE_INVOKE_PATH,
                                 std::string(name), std::string(source), input.native()},
                                "", temp.base());
}

TEST_F(InvokeTool, RefusedInputIsExplainedInOneLine)
{
    // The limit of 64 MiB is 67108864 bytes, and the rows below send one byte more.
    constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20U;
    const std::string too_much = "tavrelle-invoke: standard input holds more than 64 MiB\n";
    struct Case {
        const char* what;
        testing::ProcessResult result;
        std::string err;
    };
    // The processes run while this array is being built, before the first check. 1e400 is
    // well-formed JSON but exceeds the largest double, about 1.8e308, so it gets a message of its
    // own kind and not a syntax error.
    const Case cases[] = {
        {"huge exponent",
         testing::run_process(TAVRELLE_INVOKE_PATH,
                              {"check_system_idle", R"({"idleSeconds":1e400})"}, "", temp.base()),
         "tavrelle-invoke: the payload cannot be represented: "
         "[json.exception.out_of_range.406] number overflow parsing '1e400'\n"},
        {"huge negative exponent on stdin",
         testing::run_process(TAVRELLE_INVOKE_PATH, {"check_system_idle", "-"}, "[-1e400]",
                              temp.base()),
         "tavrelle-invoke: the payload cannot be represented: "
         "[json.exception.out_of_range.406] number overflow parsing '-1e400'\n"},
        {"JSON on stdin above 64 MiB",
         run_with_sparse_input(temp, "check_system_idle", "-", 64 * mebibyte + 1), too_much},
        {"raw body above 64 MiB",
         run_with_sparse_input(temp, "check_system_idle", "--raw", 64 * mebibyte + 1), too_much},
    };
    // The whole text of standard error is compared, including its single closing newline.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result.exit_code, 64);
        EXPECT_EQ(c.result.out, "");
        EXPECT_EQ(c.result.err, c.err);
    }
    // The limit itself still makes a call.
    const auto largest = run_with_sparse_input(temp, "check_system_idle", "--raw", 64 * mebibyte);
    // The body is all zero bytes, which is not JSON, so success also shows that a raw body is not
    // parsed.
    EXPECT_EQ(largest.exit_code, 0) << largest.err;
    EXPECT_TRUE(largest.out.starts_with(R"({"ok":{"idleSeconds":0,)")) << largest.out;
}

// The tool prints exactly what the window sends the page for the same call.
TEST_F(InvokeTool, AnswersAsTheWindowDoes)
{
    // The payload is kept as text because the tool takes it as an argument, while the call in this
    // process needs it parsed.
    struct Case {
        std::string name;
        std::string payload;
    };
    // The idle check is left out because its reply carries the time, which could differ between
    // the two calls. The rows cover refused, unknown, succeeding and failing commands.
    const Case cases[] = {
        {"plugin:window|close", "null"},
        {"plugin:app|version", "{}"},
        {"no_such_command", "{}"},
        {"list_account_workspaces", "null"},
        {"load_cached_recipe", R"({"platform":"douyin"})"},
        {"load_cached_recipe", R"({"platform":" "})"},
        {"ensure_account_workspace", R"({"accountKey":"Shop A"})"},
        {"inspect_local_video", R"("/no/such/clip.mp4")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.payload);
        // This call runs first and in the same home as the tool's, so a row's reply must not
        // depend on the command having run once already.
        const std::string window =
            reply_envelope(route_call(dispatch, c.name, nlohmann::json::parse(c.payload)).reply);
        const auto tool =
            testing::run_process(TAVRELLE_INVOKE_PATH, {c.name, c.payload}, "", temp.base());
        // The envelope has no line end, and the tool adds exactly one.
        EXPECT_EQ(tool.out, window + "\n");
    }
}

// The payload lacks its closing brace. Everything before that is a usable save, so a tool that
// acted on a partly read payload would leave files behind.
TEST_F(InvokeTool, InvalidPayloadMakesNoCall)
{
    const auto result = testing::run_process(
        TAVRELLE_INVOKE_PATH, {"save_cached_recipe", R"({"platform":"douyin","recipeJson":"x")"},
        "", temp.base());
    EXPECT_EQ(result.exit_code, 64);
    // The home starts out without this directory, so its absence shows that the save wrote nothing
    // there.
    EXPECT_FALSE(fs::exists(temp.home() / ".tavrelle-desktop"));
}

} // namespace
} // namespace tavrelle
