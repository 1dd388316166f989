/*
 * Saves and loads recipe texts per platform under the temporary home and checks results, messages
 * and the files left on disk. The platform name goes through the same sanitizing as an account key
 * and becomes one JSON file name in "_recipes". A load has three outcomes: a text, nothing when
 * there is no file, or an error. The tests go from round trips and naming through blocked paths
 * and links to the limits on what kind and size of file is accepted. Contents are treated as plain
 * text throughout and needn't be JSON.
 */
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/recipe_cache.hpp"
#include "base/unique_fd.hpp"
#include "expected_matchers.hpp"
#include "temp_home.hpp"
#include "test_files.hpp"

namespace tavrelle {
namespace {

namespace fs = std::filesystem;
using testing::CoreTest;
using testing::IsErrorWith;
using testing::IsOkAnd;
using ::testing::Optional;
using testing::read_file;
using testing::set_env;
using ::testing::SizeIs;
using testing::write_file;

using RecipeCache = CoreTest;

// 1,048,576 bytes. The limit tested below is 64 of these, 67,108,864 bytes.
constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20U;

// Loading creates the workspace root but not the recipe directory, which is left to the first
// save.
TEST_F(RecipeCache, LoadBeforeAnySaveFindsNothingAndCreatesOnlyTheRoot)
{
    const auto loaded = load_cached_recipe("douyin");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // The outer value says that the load worked, the inner one whether there was a recipe. A
    // missing file is the first without the second.
    EXPECT_FALSE(loaded->has_value());
    EXPECT_TRUE(fs::is_directory(temp.workspace_root()));
    EXPECT_FALSE(fs::exists(temp.workspace_root() / "_recipes"));
}

TEST_F(RecipeCache, SaveThenLoadGivesTheSameBytes)
{
    // The bytes must survive as they are: no trimming, no change of line ends and no parsing. The
    // empty text matters because it must load as an empty recipe, not as a missing one.
    const std::string cases[] = {
        R"({"recipe":{"version":"1.2.0","signature":"ab","algorithm":"hmac-sha256"}})",
        "",
        "  \n\t{ \"spaced\" : true }\r\n  ",
        "中文 ✓ 😀 \u00A0",
        "not json at all",
        std::string(3 * 1024 * 1024, 'x') + "end",
    };
    for (const std::string& text : cases) {
        // Keeps the 3 MiB text out of the failure output.
        SCOPED_TRACE(text.size() > 80 ? text.substr(0, 80) + "..." : text);
        const auto saved = save_cached_recipe("douyin", text);
        ASSERT_TRUE(saved.has_value()) << saved.error();
        EXPECT_EQ(read_file(*saved), text);

        // All texts go to the same platform, so from the second one on this also shows that a save
        // replaces the old file completely, even when the new text is shorter.
        const auto loaded = load_cached_recipe("douyin");
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        ASSERT_TRUE(loaded->has_value());
        EXPECT_EQ(**loaded, text);
    }
}

TEST_F(RecipeCache, SaveAnswersThePathOfTheWrittenFile)
{
    const auto saved = save_cached_recipe("douyin", "{}");
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(*saved, (temp.workspace_root() / "_recipes" / "douyin.json").native());
    EXPECT_EQ(read_file(*saved), "{}");
}

// No platform name may lead out of the recipe directory. In "../../escape" the four dots and two
// slashes become six underscores, so it ends up as an ordinary file name.
TEST_F(RecipeCache, PlatformNamesMapToOneFileInTheRecipeDirectory)
{
    struct Case {
        std::string platform;
        std::string file;
    };
    const Case cases[] = {
        {"douyin", "douyin.json"},
        {" douyin", "douyin.json"},
        {"douyin\t\u3000", "douyin.json"},
        {"a/b", "a_b.json"},
        {"../../escape", "______escape.json"},
        {"..", "__.json"},
        {"x.y", "x_y.json"},
        {"Bilibili", "Bilibili.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        // Starts without any directories, so the listings below hold just what this one save made.
        fs::remove_all(temp.home() / ".tavrelle-desktop");
        // The raw name is saved as the contents too, so reading the file back shows that it came
        // from this case.
        const auto saved = save_cached_recipe(c.platform, c.platform);
        ASSERT_TRUE(saved.has_value()) << saved.error();
        EXPECT_EQ(fs::path(*saved).filename(), c.file);

        const fs::path recipes = temp.workspace_root() / "_recipes";
        // Nothing beside the file: no lock, no temporary file.
        EXPECT_EQ(testing::entries(recipes), std::set<std::string>{c.file});
        // Checks the levels above as well, where a name that climbed out of the directory would
        // have left its file.
        EXPECT_EQ(testing::entries(temp.workspace_root()), std::set<std::string>{"_recipes"});
        EXPECT_EQ(testing::entries(temp.home()), std::set<std::string>{".tavrelle-desktop"});
        EXPECT_EQ(read_file(recipes / c.file), c.platform);
    }
    // Names that sanitize alike share the file: the last save wins for all of them.
    ASSERT_TRUE(save_cached_recipe("douyin", "first").has_value());
    ASSERT_TRUE(save_cached_recipe(" douyin ", "second").has_value());
    // This third spelling finds the second save, as all three map to douyin.json.
    EXPECT_EQ(load_cached_recipe("douyin\n").value(), "second");
}

// Runs a load and then a save against the same obstacle, because the two can differ. A file in
// place of the recipe directory means no recipe to a load, while a save can't go on.
TEST_F(RecipeCache, FailuresNameTheirCause)
{
    const fs::path recipes = temp.workspace_root() / "_recipes";
    struct Case {
        const char* what;
        std::string platform;
        std::function<void()> arrange;
        std::string_view load_error; // empty: the load succeeds with nothing
        // Empty means that no save is tried, as with the file that isn't UTF-8, where only the
        // load has something to report.
        std::string_view save_error;
    };
    const Case cases[] = {
        {"empty platform", "", [] {}, "accountKey 不能为空", "accountKey 不能为空"},
        {"blank platform", " \u3000\t", [] {}, "accountKey 不能为空", "accountKey 不能为空"},
        {"no home", "douyin", [] { set_env("HOME", std::nullopt); },
         "无法定位用户主目录（HOME / USERPROFILE 均未设置）",
         "无法定位用户主目录（HOME / USERPROFILE 均未设置）"},
        {"file at the workspace root", "douyin",
         [&] {
             // Goes up two levels from "_recipes" to the application directory, so that the root's
             // own name is free for the file.
             fs::create_directories(recipes.parent_path().parent_path());
             write_file(recipes.parent_path(), "x");
         },
         "创建工作区根目录失败: File exists (os error 17)",
         "创建工作区根目录失败: File exists (os error 17)"},
        {"file at the recipe directory", "douyin",
         [&] {
             fs::create_directories(recipes.parent_path());
             write_file(recipes, "x");
         },
         "", "创建配方缓存目录失败: File exists (os error 17)"},
        {"directory at the cache file", "douyin",
         [&] { fs::create_directories(recipes / "douyin.json"); },
         "读取配方缓存失败: Is a directory (os error 21)",
         "写入配方缓存失败: Is a directory (os error 21)"},
        {"cache file not UTF-8", "douyin",
         [&] {
             fs::create_directories(recipes);
             // C3 opens a two-byte sequence, but 28 is an ordinary '(' and can't continue it. The
             // load refuses the file instead of replacing the bad byte.
             write_file(recipes / "douyin.json", "{\"a\":\"\xC3\x28\"}");
         },
         "读取配方缓存失败: stream did not contain valid UTF-8", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the case that unsets HOME, so that the cases after it reach their own obstacle.
        set_env("HOME", temp.home().native());
        fs::remove_all(temp.home() / ".tavrelle-desktop");
        c.arrange();
        // A load can create the workspace root, so this has to be noted before the first call.
        const bool had_app_dir = fs::exists(temp.home() / ".tavrelle-desktop");

        const auto loaded = load_cached_recipe(c.platform);
        if (c.load_error.empty()) {
            EXPECT_THAT(loaded, IsOkAnd(std::nullopt));
        } else {
            EXPECT_THAT(loaded, IsErrorWith(c.load_error));
        }
        if (!c.save_error.empty()) {
            EXPECT_THAT(save_cached_recipe(c.platform, "{}"), IsErrorWith(c.save_error));
        }
        // True for the blank names and the missing home: neither the load nor the save may have
        // left a directory behind.
        if (!had_app_dir) {
            EXPECT_FALSE(fs::exists(temp.home() / ".tavrelle-desktop"));
        }
    }
}

// A cache file may be a link to somewhere else. When its target is gone, the load answers as if
// nothing had been saved.
TEST_F(RecipeCache, LoadFollowsLinksAndTreatsDanglingOnesAsMissing)
{
    const fs::path recipes = temp.workspace_root() / "_recipes";
    fs::create_directories(recipes);
    write_file(temp.base() / "kept.json", "linked bundle");
    fs::create_symlink(temp.base() / "kept.json", recipes / "douyin.json");
    fs::create_symlink(temp.base() / "gone.json", recipes / "bilibili.json");

    EXPECT_THAT(load_cached_recipe("douyin"), IsOkAnd(Optional(std::string("linked bundle"))));
    EXPECT_THAT(load_cached_recipe("bilibili"), IsOkAnd(std::nullopt));
}

// A load checks kind and size as well as contents, and links are judged by what they lead to.
// Anything but a regular file gives EINVAL, and a file of more than 64 MiB gives EFBIG. The empty
// device is refused too, although reading it would simply give an empty text.
TEST_F(RecipeCache, LoadReadsOnlyRegularFilesThatASaveCouldHaveWritten)
{
    const fs::path recipes = temp.workspace_root() / "_recipes";
    const fs::path file = recipes / "douyin.json";
    struct Case {
        const char* what;
        std::function<void()> plant;
        // Comparing the size is enough here and keeps 64 MiB of contents out of the matcher. A
        // sparse file reads as zero bytes, which are valid UTF-8, so the largest one passes the
        // text check.
        std::optional<std::uint64_t> loads; // the size of what is loaded; nullopt: refused
        std::string_view error;
    };
    const Case cases[] = {
        // Nobody writes to the pipe, so a read would wait for ever.
        {"pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }, std::nullopt,
         "读取配方缓存失败: Invalid argument (os error 22)"},
        {"link to an endless device", [&] { fs::create_symlink("/dev/zero", file); }, std::nullopt,
         "读取配方缓存失败: Invalid argument (os error 22)"},
        {"link to an empty device", [&] { fs::create_symlink("/dev/null", file); }, std::nullopt,
         "读取配方缓存失败: Invalid argument (os error 22)"},
        {"one byte too large", [&] { testing::make_sparse_file(file, 64 * mebibyte + 1); },
         std::nullopt, "读取配方缓存失败: File too large (os error 27)"},
        {"link to a file one byte too large",
         [&] {
             testing::make_sparse_file(temp.base() / "huge", 64 * mebibyte + 1);
             fs::create_symlink(temp.base() / "huge", file);
         },
         std::nullopt, "读取配方缓存失败: File too large (os error 27)"},
        {"largest", [&] { testing::make_sparse_file(file, 64 * mebibyte); }, 64 * mebibyte, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(temp.home() / ".tavrelle-desktop");
        // This file lies outside the application directory, so the line above doesn't remove it.
        // Removing a file that isn't there does no harm.
        fs::remove(temp.base() / "huge");
        // Planting needs the recipe directory, which was removed with the rest.
        fs::create_directories(recipes);
        c.plant();

        const auto loaded = load_cached_recipe("douyin");
        if (c.loads) {
            EXPECT_THAT(loaded, IsOkAnd(Optional(SizeIs(*c.loads))));
        } else {
            EXPECT_THAT(loaded, IsErrorWith(c.error));
        }
    }
}

// Refusing a pipe must happen without reading from it, since bytes read from a pipe are gone for
// whoever they were meant for.
TEST_F(RecipeCache, RefusedPipeKeepsWhatWasWrittenToIt)
{
    const fs::path recipes = temp.workspace_root() / "_recipes";
    fs::create_directories(recipes);
    ASSERT_EQ(::mkfifo((recipes / "douyin.json").c_str(), 0644), 0);
    // Holding both ends keeps the pipe open without blocking; a load that read from it would
    // take the bytes out.
    const UniqueFd pipe(::open((recipes / "douyin.json").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(pipe.get(), 0);
    // Six bytes fit into the pipe's buffer, so the write finishes although nobody has read yet.
    ASSERT_EQ(::write(pipe.get(), "bundle", 6), 6);

    EXPECT_THAT(load_cached_recipe("douyin"),
                IsErrorWith("读取配方缓存失败: Invalid argument (os error 22)"));

    char left[16] = {};
    // The buffer has room for 16 bytes, so both lost and added bytes would change the count of 6.
    EXPECT_EQ(::read(pipe.get(), left, sizeof left), 6);
    EXPECT_EQ(std::string_view(left, 6), "bundle");
}

// Shows the order of a save's checks: first the name, then the size, then the disk. The limit is
// the one a load applies, so a save can't leave a file that the next load would refuse.
TEST_F(RecipeCache, SaveRefusesMoreThanALoadWouldReadBeforeTouchingTheDisk)
{
    const std::string too_large(64 * mebibyte + 1, 'x');
    EXPECT_THAT(save_cached_recipe("douyin", too_large),
                IsErrorWith("写入配方缓存失败: File too large (os error 27)"));
    // Not even the workspace root was created, so the size was checked before any directory was
    // made.
    EXPECT_FALSE(fs::exists(temp.home() / ".tavrelle-desktop"));

    // A name that cannot be a file is still reported first.
    EXPECT_THAT(save_cached_recipe(" ", too_large), IsErrorWith("accountKey 不能为空"));

    // The largest text passes the size check: the save goes on until the file standing at the
    // recipe directory stops it, without writing 64 MiB anywhere.
    fs::create_directories(temp.workspace_root());
    // Blocks the step right after the size check, which makes that step's error the proof that the
    // check was passed.
    write_file(temp.workspace_root() / "_recipes", "x");
    const std::string largest(64 * mebibyte, 'x');
    EXPECT_THAT(save_cached_recipe("douyin", largest),
                IsErrorWith("创建配方缓存目录失败: File exists (os error 17)"));
    // With the same obstacle in place, one byte more brings back the size error, so the size is
    // looked at before the recipe directory.
    EXPECT_THAT(save_cached_recipe("douyin", too_large),
                IsErrorWith("写入配方缓存失败: File too large (os error 27)"));
}

} // namespace
} // namespace tavrelle
