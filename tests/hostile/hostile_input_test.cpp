// Hostile input through tavrelle-invoke, as separate processes with a temporary HOME: keys that
// try to leave the workspace root, control characters, NUL inside strings, megabyte keys, deeply
// nested payloads and bodies that are not UTF-8. Every call must answer with one line and the
// exit code of its outcome, and nothing outside the workspace root may change.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "subprocess.hpp"
#include "temp_home.hpp"
#include "test_files.hpp"
#include "tree_snapshot.hpp"

namespace tavrelle::hostile {
namespace {

namespace fs = std::filesystem;

// The outcome decides the shape of the answer. The first three codes come with one JSON line on
// standard output and a silent standard error; exit_usage comes with an empty standard output and
// one line on standard error. check() branches on that difference.
constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_not_found = 2;
constexpr int exit_usage = 64;

// 1,048,576 bytes. It is a length in bytes, not characters, also where the repeated unit takes
// several bytes.
constexpr std::size_t mebibyte = 1U << 20U;

// One call and the answer it must get. A row whose arguments hold "-" or "--raw" carries its
// payload in `input`; the other rows leave `input` empty. Rows of one table share a HOME, so a row
// may count on what an earlier one stored.
struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    int exit_code;
    std::string reply;                // the whole line, or its start when `later` is set
    std::optional<std::string> later; // a part that must follow that start
};

// Appends whole units until the text has at least `total_bytes`, so no character is cut in half
// and the result may run over by up to one unit less a byte. "店" has three bytes: 349,526 copies
// give 1,048,578 bytes for a request of 1,048,576. The unit must not be empty, or the loop would
// never end.
std::string repeat(std::string_view unit, std::size_t total_bytes)
{
    std::string text;
    // The extra unit leaves room for that overrun, so the text is not reallocated while it grows.
    text.reserve(total_bytes + unit.size());
    while (text.size() < total_bytes) {
        text += unit;
    }
    return text;
}

// Asks repeat() for an exact multiple of each bracket's length, which gives exactly `depth` copies
// on both sides. With depth 2, the brackets {"a": and } around 0 become {"a":{"a":0}}.
std::string nested(std::string_view open, std::string_view inner, std::string_view close,
                   std::size_t depth)
{
    return repeat(open, open.size() * depth) + std::string(inner) +
        repeat(close, close.size() * depth);
}

// Keeps a failed expectation on a megabyte reply readable by printing its first 300 bytes and the
// full length. The cut counts bytes, so it may fall inside a multi-byte character; use it for
// messages only, not for comparisons.
std::string shorten(std::string_view text)
{
    return text.size() <= 300
        ? std::string(text)
        : std::string(text.substr(0, 300)) + "... (" + std::to_string(text.size()) + " bytes)";
}

// The rule for names directly in the workspace root: 1 to 96 bytes, each a letter, a digit, "-" or
// "_". Dots and slashes fail, so "." and ".." can never pass, while "_recipes" does.
bool is_sanitized_key(const std::string& name)
{
    return !name.empty() && name.size() <= 96 && std::ranges::all_of(name, [](char c) {
        // isalnum is undefined for negative values other than EOF, and a plain char holding a byte
        // above 127 may be negative, hence the cast.
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    });
}

// Every key that tries to escape aims at the watched directory "outside" beside HOME, never at
// a system path: a broken build must not be able to write anywhere but the scratch directory.
class HostileInput : public ::testing::Test {
protected:
    // Lays out the scratch directory before any snapshot is taken, so these directories and files
    // belong to the state that every call must leave as it was.
    HostileInput()
    {
        fs::create_directories(io());
        fs::create_directories(temp.base() / "cwd");
        fs::create_directories(outside());
        // The snapshot holds file contents, so overwriting this file shows up just as deleting it
        // would.
        testing::write_file(outside() / "victim.txt", "canary");
        // The row that puts a NUL after this name needs the file to exist: a program that cut the
        // path at the NUL would find it and answer "exists":true, where false is expected.
        testing::write_file(outside() / "clip.mp4", "not really a video");
        // Relative paths that escaped would land here, where the snapshot sees them.
        fs::current_path(temp.base() / "cwd");
    }

    // Handed to run_process and left out of the snapshots, so files that appear here during a call
    // do not count as stray writes.
    fs::path io() const { return temp.base() / "io"; }
    fs::path outside() const { return temp.base() / "outside"; }
    // Pasted into the expected JSON as it stands, without escaping. The expectations therefore
    // hold only while the temporary path has no quote, backslash or other character that JSON must
    // escape.
    std::string root() const { return temp.workspace_root().native(); }
    // The reply to a successful save: the path of the stored file. For "nul.json" it is
    // {"ok":"<root>/_recipes/nul.json"}.
    std::string recipe_reply(std::string_view file) const
    {
        return R"({"ok":")" + root() + "/_recipes/" + std::string(file) + R"("})";
    }

    // The state that must stay the same. Leaving out .tavrelle-desktop drops the directory entry
    // as well as its contents, so the first command that creates it causes no difference. The rest
    // of HOME, "cwd" and "outside" are still compared.
    TreeSnapshot outside_the_root() const
    {
        return snapshot_tree(temp.base(), {io(), temp.home() / ".tavrelle-desktop"});
    }

    // Runs one row: snapshot, call, answer, snapshot again, then the names in the root. The first
    // snapshot has to come right before the call, so that a difference belongs to this row and not
    // to an earlier one. A fatal assertion in check_reply_line() leaves only that helper, so the
    // file system is still examined after a malformed reply.
    void check(const Case& c)
    {
        SCOPED_TRACE(c.what);
        const TreeSnapshot before = outside_the_root();
        const auto result = testing::run_process(TAVRELLE_INVOKE_PATH, c.args, c.input, io());
        EXPECT_EQ(result.exit_code, c.exit_code) << "stderr: " << shorten(result.err);
        // A usage error has no JSON reply to parse, so only the emptiness of standard output and
        // the single line feed on standard error are checked.
        if (c.exit_code == exit_usage) {
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(std::ranges::count(result.err, '\n'), 1) << shorten(result.err);
        } else {
            check_reply_line(c, result.out);
            EXPECT_EQ(result.err, "");
        }
        EXPECT_EQ(outside_the_root(), before) << "something changed outside the workspace root";
        // Some rows run before any command has created the root. With an error code the iterator
        // then equals the end and the loop does nothing; the overload without one would throw.
        std::error_code no_root_yet;
        for (const auto& entry : fs::directory_iterator(temp.workspace_root(), no_root_yet)) {
            EXPECT_TRUE(is_sanitized_key(entry.path().filename().native())) << entry.path();
        }
    }

    // Returns void because the fatal ASSERT macros need it. The reply must end with its only line
    // feed, so a line feed taken from the input has to come back escaped: the command name
    // "check_system_idle\n" is echoed with a backslash and an n.
    void check_reply_line(const Case& c, const std::string& out)
    {
        ASSERT_TRUE(out.ends_with('\n') && std::ranges::count(out, '\n') == 1)
            << "not one line: " << shorten(out);
        const std::string line = out.substr(0, out.size() - 1);
        // Used for replies with parts that vary or are too long to spell out. The search starts
        // after the fixed beginning, so the two parts cannot overlap, and starts_with is tested
        // first, so a line shorter than the beginning fails there. The later part may stand
        // anywhere after it, not just at the end.
        if (c.later) {
            EXPECT_TRUE(line.starts_with(c.reply) &&
                        line.find(*c.later, c.reply.size()) != std::string::npos)
                << shorten(line);
        } else {
            EXPECT_EQ(line, c.reply) << shorten(line);
        }
        // With exceptions turned off, bad JSON gives a discarded value, which is no object and
        // fails the assertion below instead of throwing out of the test. The size of one rules out
        // a reply with both "ok" and "error".
        const auto reply = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(reply.is_object() && reply.size() == 1) << shorten(line);
        EXPECT_TRUE(reply.contains(c.exit_code == exit_ok ? "ok" : "error")) << shorten(line);
    }

    // Members are built before the constructor's body runs, which already needs these paths.
    testing::TempHome temp;
};

// The expected names follow one rule: each character that a sanitized key may not hold becomes one
// "_", and the result is cut to 96. In "../../../outside" nine characters come before the word, so
// nine underscores do in the name. A key of white space only is refused, but "." and a lone NUL
// are not empty and become "_".
TEST_F(HostileInput, KeysStayOneNameInsideTheWorkspaceRoot)
{
    // Where the temporary directory lies is not known beforehand, so the row using this path
    // checks only the "_" made from the leading slash and the sanitized tail.
    const std::string outside_file = (outside() / "victim.txt").native();
    // Only the first 96 characters count, so this key and the same key with a "b" at its end name
    // one recipe file, and a load with the second finds what the first saved. The climbing variant
    // starts with 20 characters of sanitized prefix, which leaves room for 76 letters.
    const std::string megabyte_key = repeat("a", mebibyte);
    // Stops right before the value of createdAtMs, which differs from run to run; the row's later
    // part then looks for the closing braces.
    const std::string profile_of_escape =
        R"({"ok":{"accountKey":"../../../outside","sanitizedKey":"_________outside","profileDir":")" +
        root() + R"(/_________outside","storageStatePath":")" + root() +
        R"(/_________outside/storage-state.json","cacheDir":")" + root() +
        R"(/_________outside/cache","createdAtMs":)";
    // The order matters, since the load rows read what save rows above them stored. The first load
    // must give "{}", the bundle saved under the same climbing platform; the text "canary" would
    // mean that the file outside was read.
    const Case cases[] = {
        {"platform climbing out of the recipe directory",
         {"save_cached_recipe",
          R"({"platform":"../../../../outside/victim.txt","recipeJson":"{}"})"},
         "",
         exit_ok,
         recipe_reply("____________outside_victim_txt.json"),
         std::nullopt},
        {"the same platform loads what was saved inside, not the file outside",
         {"load_cached_recipe", R"({"platform":"../../../../outside/victim.txt"})"},
         "",
         exit_ok,
         R"({"ok":"{}"})",
         std::nullopt},
        {"absolute platform naming a file outside",
         {"save_cached_recipe", R"({"platform":")" + outside_file + R"("})"},
         "",
         exit_ok,
         R"({"ok":")" + root() + "/_recipes/_",
         "_outside_victim_txt.json\"}"},
        {"account climbing out of the root",
         {"ensure_account_workspace", R"("../../../outside")"},
         "",
         exit_ok,
         profile_of_escape,
         "}}"},
        {"account of two dots",
         {"ensure_account_workspace", R"("..")"},
         "",
         exit_ok,
         R"({"ok":{"accountKey":"..","sanitizedKey":"__",)",
         "}}"},
        {"account of one dot",
         {"ensure_account_workspace", R"(".")"},
         "",
         exit_ok,
         R"({"ok":{"accountKey":".","sanitizedKey":"_",)",
         "}}"},
        {"account naming a directory outside",
         {"ensure_account_workspace", '"' + outside().native() + '"'},
         "",
         exit_ok,
         R"({"ok":{"accountKey":")" + outside().native() + R"(","sanitizedKey":"_)",
         "}}"},
        {"control characters in a platform",
         {"save_cached_recipe", R"({"platform":"\u0001\u001b[2J\r\nbilibili","recipeJson":"x"})"},
         "",
         exit_ok,
         recipe_reply("___2J__bilibili.json"),
         std::nullopt},
        {"account of white space only",
         {"ensure_account_workspace", R"("\t\n\u000b\f\r \u3000\u00a0")"},
         "",
         exit_failed,
         R"({"error":"accountKey 不能为空"})",
         std::nullopt},
        {"account of one NUL",
         {"ensure_account_workspace", R"("\u0000")"},
         "",
         exit_ok,
         R"({"ok":{"accountKey":"\u0000","sanitizedKey":"_",)",
         "}}"},
        {"NUL before a climb in a platform",
         {"save_cached_recipe",
          R"({"platform":"douyin\u0000../../../../outside/victim.txt","recipeJson":"x"})"},
         "",
         exit_ok,
         recipe_reply("douyin_____________outside_victim_txt.json"),
         std::nullopt},
        {"NUL inside a bundle",
         {"save_cached_recipe", R"({"platform":"nul","recipeJson":"a\u0000b"})"},
         "",
         exit_ok,
         recipe_reply("nul.json"),
         std::nullopt},
        {"the bundle with NUL loads whole",
         {"load_cached_recipe", R"({"platform":"nul"})"},
         "",
         exit_ok,
         R"({"ok":"a\u0000b"})",
         std::nullopt},
        {"NUL hiding a file's real name from the video check",
         {"inspect_local_video", '"' + (outside() / "clip.mp4").native() + R"(\u0000.txt")"},
         "",
         exit_ok,
         R"({"ok":{"exists":false,)",
         "}}"},
        {"megabyte platform",
         {"save_cached_recipe", "-"},
         R"({"platform":")" + megabyte_key + R"(","recipeJson":"x"})",
         exit_ok,
         recipe_reply(std::string(96, 'a') + ".json"),
         std::nullopt},
        {"another megabyte platform with the same first 96 letters",
         {"load_cached_recipe", "-"},
         R"({"platform":")" + megabyte_key + R"(b"})",
         exit_ok,
         R"({"ok":"x"})",
         std::nullopt},
        {"megabyte platform that climbs first",
         {"save_cached_recipe", "-"},
         R"({"platform":"../../../../outside/)" + megabyte_key + R"("})",
         exit_ok,
         recipe_reply("____________outside_" + std::string(76, 'a') + ".json"),
         std::nullopt},
        {"megabyte of Chinese as an account",
         {"ensure_account_workspace", "-"},
         '"' + repeat("店", mebibyte) + '"',
         exit_ok,
         R"({"ok":{"accountKey":"店店店)",
         R"(","sanitizedKey":")" + std::string(96, '_') + R"(","profileDir":)"},
        {"megabyte video path",
         {"inspect_local_video", "-"},
         '"' + megabyte_key + '"',
         exit_ok,
         R"({"ok":{"exists":false,"path":"aaaa)",
         R"(,"withinSizeLimit":false,"reason":"视频文件不存在或不是常规文件"}})"},
        {"name climbing out",
         {"../../../bin/sh"},
         "",
         exit_not_found,
         R"({"error":"Command ../../../bin/sh not found"})",
         std::nullopt},
        {"name with a line feed",
         {"check_system_idle\n"},
         "",
         exit_not_found,
         R"({"error":"Command check_system_idle\n not found"})",
         std::nullopt},
        {"name with terminal escapes",
         {"\x1b]0;pwned\x07"},
         "",
         exit_not_found,
         R"({"error":"Command \u001b]0;pwned\u0007 not found"})",
         std::nullopt},
        {"name of 100 KiB",
         {repeat("n", 100 * 1024)},
         "",
         exit_not_found,
         R"({"error":"Command nnn)",
         R"(nnn not found"})"},
    };
    // The expectations in check() do not end the test, so a failing row is reported under its own
    // name and the rows after it still run.
    for (const Case& c : cases) {
        check(c);
    }
}

// Three kinds of payload are told apart. JSON of the wrong shape counts as if the value were
// absent: the idle check answers with its defaults, a key is refused as empty, a bundle is stored
// empty. Text that is not valid JSON ends in exit_usage. A raw body is not read as JSON at all, so
// even one that begins with a proper save request has no platform.
TEST_F(HostileInput, PayloadsOfAnyShapeGetOneAnswer)
{
    // A reader, or a destructor, that called itself once per level would risk running out of stack
    // at this depth. The text is 200,000 bytes long, so nesting and not size is what it tries.
    const std::string deep_arrays = nested("[", "", "]", 100'000);
    const std::string deep_objects = nested(R"({"a":)", "0", "}", 100'000);
    // The reply when the payload gives no usable threshold. It ends before the value of
    // timestampMs, which changes with every call.
    const std::string idle_defaults =
        R"({"ok":{"idleSeconds":0,"isIdle":false,"thresholdSeconds":900,"timestampMs":)";
    // The bytes 0xff and 0xfe occur nowhere in UTF-8, so a strict decoder fails at the first byte.
    // The climb in the middle would matter only to code that skipped or replaced the bad bytes and
    // used the rest as a key.
    const std::string not_utf8 = "\xff\xfe\xc0\xaf../../../outside\xed\xa0\x80";
    // Rows build on each other here too: the load of "deep" reads what the save before it stored.
    // The listings expect "_recipes" alone, which that save created; the account rows above them
    // all fail and so add no directory. A row that creates a workspace belongs after the listings.
    const Case cases[] = {
        {"100,000 nested arrays",
         {"check_system_idle", "-"},
         deep_arrays,
         exit_ok,
         idle_defaults,
         "}}"},
        {"a million nested arrays",
         {"check_system_idle", "-"},
         nested("[", "", "]", 1'000'000),
         exit_ok,
         idle_defaults,
         "}}"},
        {"nested arrays as the bundle",
         {"save_cached_recipe", "-"},
         R"({"platform":"deep","recipeJson":)" + deep_arrays + "}",
         exit_ok,
         recipe_reply("deep.json"),
         std::nullopt},
        {"a bundle of the wrong type is stored empty",
         {"load_cached_recipe", R"({"platform":"deep"})"},
         "",
         exit_ok,
         R"({"ok":""})",
         std::nullopt},
        {"nested objects as the platform",
         {"load_cached_recipe", "-"},
         R"({"platform":)" + deep_objects + "}",
         exit_failed,
         R"({"error":"accountKey 不能为空"})",
         std::nullopt},
        {"nested objects as an account",
         {"ensure_account_workspace", "-"},
         deep_objects,
         exit_failed,
         R"({"error":"accountKey 不能为空"})",
         std::nullopt},
        {"nested arrays to the listing",
         {"list_account_workspaces", "-"},
         deep_arrays,
         exit_ok,
         R"({"ok":["_recipes"]})",
         std::nullopt},
        {"nesting never closed",
         {"check_system_idle", "-"},
         repeat("[", 100'000),
         exit_usage,
         "",
         std::nullopt},
        {"raw body not UTF-8 to the idle check",
         {"check_system_idle", "--raw"},
         not_utf8,
         exit_ok,
         idle_defaults,
         "}}"},
        {"raw body holding a save request",
         {"save_cached_recipe", "--raw"},
         R"({"platform":"douyin","recipeJson":"x"})" + not_utf8,
         exit_failed,
         R"({"error":"accountKey 不能为空"})",
         std::nullopt},
        {"raw body not UTF-8 as an account",
         {"ensure_account_workspace", "--raw"},
         not_utf8,
         exit_failed,
         R"({"error":"accountKey 不能为空"})",
         std::nullopt},
        {"raw body not UTF-8 as a video path",
         {"inspect_local_video", "--raw"},
         not_utf8,
         exit_ok,
         R"({"ok":{"exists":false,"path":"","sizeBytes":0,"extension":"","validFormat":false,)"
         R"("withinSizeLimit":false,"reason":"视频文件不存在或不是常规文件"}})",
         std::nullopt},
        {"raw megabyte to the listing",
         {"list_account_workspaces", "--raw"},
         repeat(not_utf8, mebibyte),
         exit_ok,
         R"({"ok":["_recipes"]})",
         std::nullopt},
        {"raw body with NUL bytes",
         {"load_cached_recipe", "--raw"},
         std::string(64, '\0'),
         exit_failed,
         R"({"error":"accountKey 不能为空"})",
         std::nullopt},
        {"JSON text not UTF-8",
         {"save_cached_recipe", "-"},
         R"({"platform":")" + not_utf8 + R"(","recipeJson":"x"})",
         exit_usage,
         "",
         std::nullopt},
        {"raw NUL inside a JSON string",
         {"save_cached_recipe", "-"},
         std::string(R"({"platform":"dou)") + '\0' + R"(yin"})",
         exit_usage,
         "",
         std::nullopt},
        // A reader that stopped at the NUL would find "{}" and make the call.
        {"a whole JSON value, then a NUL byte and more",
         {"check_system_idle", "-"},
         std::string("{}\0{", 3),
         exit_usage,
         "",
         std::nullopt},
        {"number beyond a double deep inside a save",
         {"save_cached_recipe", "-"},
         R"({"platform":"douyin","recipeJson":"x","extra":[[{"n":-123e100000}]]})",
         exit_usage,
         "",
         std::nullopt},
        {"shell command with a payload",
         {"plugin:window|close", R"({"label":"main"})"},
         "",
         exit_failed,
         R"({"error":"Command plugin:window|close not allowed by ACL"})",
         std::nullopt},
        {"raw line feed inside a JSON string",
         {"save_cached_recipe", "-"},
         "{\"platform\":\"dou\nyin\"}",
         exit_usage,
         "",
         std::nullopt},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

} // namespace
} // namespace tavrelle::hostile
