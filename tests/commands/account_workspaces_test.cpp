/*
 * Runs the listing and creation of account workspaces against a temporary home directory and
 * checks both the returned values and what is on disk afterwards. A workspace is a directory under
 * the root, named by the sanitized key, with a storage state file and a cache directory inside.
 * The tests go from listing through first creation, repair of damaged workspaces and odd starting
 * states to failures and concurrent callers. Cases that share a test reset the tree themselves, as
 * the fixture's home lasts for the whole test.
 */
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/wall_clock.hpp"
#include "child_process.hpp"
#include "commands/account_workspaces.hpp"
#include "commands/recipe_cache.hpp"
#include "temp_home.hpp"
#include "test_files.hpp"

namespace tavrelle {
namespace {

namespace fs = std::filesystem;
using testing::ChildEnd;
using testing::ChildProcess;
using testing::CoreTest;
using testing::read_file;
using testing::set_env;
using testing::write_file;

using AccountWorkspaces = CoreTest;

// Listing isn't read-only: it creates the missing root and then finds it empty, so a first start
// isn't an error.
TEST_F(AccountWorkspaces, ListingOfAMissingRootIsEmptyAndCreatesIt)
{
    const auto names = list_account_workspaces();
    ASSERT_TRUE(names.has_value()) << names.error();
    EXPECT_TRUE(names->empty());
    EXPECT_TRUE(fs::is_directory(temp.workspace_root()));
}

TEST_F(AccountWorkspaces, ListingHoldsDirectoriesAndLinksToThemInByteOrder)
{
    const fs::path root = temp.workspace_root();
    // The last name isn't valid UTF-8. It is a directory like the others but is missing from the
    // expected list, so such names are skipped without failing the listing.
    for (const char* dir : {"b", "_recipes", "Z", "-x", "0", "a", ".hidden", "中文", "\xFF\xFE"}) {
        fs::create_directories(root / dir);
    }
    fs::create_directory(temp.base() / "outside");
    write_file(root / "file.txt", "not a workspace");
    // Of the three links only this one leads to a directory and is listed. The dangling link and
    // the link to a file are left out, as is the file itself.
    fs::create_directory_symlink(temp.base() / "outside", root / "linked");
    fs::create_symlink(temp.base() / "missing", root / "dangling");
    fs::create_symlink(root / "file.txt", root / "file-link");

    const auto names = list_account_workspaces();
    ASSERT_TRUE(names.has_value()) << names.error();
    // Byte order puts '-' (2D) before '.' (2E), digits, capitals, '_' (5F) and small letters, with
    // the Chinese name last because its first byte is above 7F. The directories were created in
    // another order, so the result has to be sorted.
    const std::vector<std::string> expected{"-x", ".hidden", "0",      "Z",   "_recipes",
                                            "a",  "b",       "linked", "中文"};
    EXPECT_EQ(*names, expected);
}

TEST_F(AccountWorkspaces, ListingFailsWithoutHome)
{
    set_env("HOME", std::nullopt);
    const auto names = list_account_workspaces();
    ASSERT_FALSE(names.has_value());
    EXPECT_EQ(names.error(), "无法定位用户主目录（HOME / USERPROFILE 均未设置）");
}

// Distinguishes a root that can't be read from one that is missing: this one must fail, not look
// empty.
TEST_F(AccountWorkspaces, ListingOfAnUnreadableRootFails)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads any directory whatever its mode, so no read failure occurs";
    }
    fs::create_directories(temp.workspace_root());
    // Execute permission alone lets the directory be passed through but not read, so it still
    // counts as existing and the failure comes from reading its entries.
    fs::permissions(temp.workspace_root(), fs::perms::owner_exec);
    const auto names = list_account_workspaces();
    // The mode is restored before the assertions, since a failing ASSERT leaves the test at once
    // and the directory would stay unreadable during clean-up.
    fs::permissions(temp.workspace_root(), fs::perms::owner_all);
    ASSERT_FALSE(names.has_value());
    EXPECT_EQ(names.error(), "读取工作区目录失败: Permission denied (os error 13)");
}

TEST_F(AccountWorkspaces, EnsureCreatesTheWorkspaceAndReportsItsPaths)
{
    // The two clock readings enclose the call, so the creation time can be checked without knowing
    // its exact value.
    const std::uint64_t before = wall_clock_ms();
    const auto profile = ensure_account_workspace("  Shop A  ");
    const std::uint64_t after = wall_clock_ms();
    ASSERT_TRUE(profile.has_value()) << profile.error();

    const std::string dir = (temp.workspace_root() / "Shop_A").native();
    // The profile returns the key just as it was given, blanks included. The paths use the
    // sanitized form, in which the outer blanks are gone and the inner one is an underscore.
    EXPECT_EQ(profile->accountKey, "  Shop A  ");
    EXPECT_EQ(profile->sanitizedKey, "Shop_A");
    EXPECT_EQ(profile->profileDir, dir);
    EXPECT_EQ(profile->storageStatePath, dir + "/storage-state.json");
    EXPECT_EQ(profile->cacheDir, dir + "/cache");
    EXPECT_GE(profile->createdAtMs, before);
    EXPECT_LE(profile->createdAtMs, after);

    // The seed is spelled out here instead of using storage_state_seed, so a change of the
    // constant fails this test.
    EXPECT_EQ(read_file(profile->storageStatePath), R"({"cookies":[],"origins":[]})");
    EXPECT_EQ(testing::permission_bits(profile->storageStatePath), 0644U);
    EXPECT_TRUE(fs::is_directory(profile->cacheDir));
    EXPECT_TRUE(fs::is_empty(profile->cacheDir));
    // The full listing also shows that creating the storage state leaves no temporary file behind.
    EXPECT_EQ(testing::entries(dir), (std::set<std::string>{"cache", "storage-state.json"}));
    EXPECT_EQ(list_account_workspaces().value(), std::vector<std::string>{"Shop_A"});
}

// A second call on an existing workspace must put back what is missing without touching what the
// user has. An emptied storage state counts as present and stays empty; a deleted one gets the
// seed again.
TEST_F(AccountWorkspaces, SecondEnsureRepairsWhatIsMissingAndKeepsTheRest)
{
    struct Case {
        const char* what;
        std::function<void(const WorkspaceProfile&)> change;
        std::string storage_state; // expected afterwards
    };
    const std::string seed(storage_state_seed);
    const Case cases[] = {
        {"nothing changed", [](const WorkspaceProfile&) {}, seed},
        {"storage state edited",
         [](const WorkspaceProfile& p) { write_file(p.storageStatePath, R"({"cookies":[1]})"); },
         R"({"cookies":[1]})"},
        {"storage state emptied",
         [](const WorkspaceProfile& p) { write_file(p.storageStatePath, ""); }, ""},
        {"storage state deleted", [](const WorkspaceProfile& p) { fs::remove(p.storageStatePath); },
         seed},
        {"cache deleted", [](const WorkspaceProfile& p) { fs::remove_all(p.cacheDir); }, seed},
        {"whole workspace deleted", [](const WorkspaceProfile& p) { fs::remove_all(p.profileDir); },
         seed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto first = ensure_account_workspace("acct");
        ASSERT_TRUE(first.has_value()) << first.error();
        write_file(fs::path(first->cacheDir) / "kept", "x");
        // The change uses the paths reported by the first call, so it hits the very files that the
        // second call looks at.
        c.change(*first);

        const auto second = ensure_account_workspace("acct");
        ASSERT_TRUE(second.has_value()) << second.error();
        EXPECT_EQ(second->profileDir, first->profileDir);
        EXPECT_EQ(second->storageStatePath, first->storageStatePath);
        EXPECT_EQ(second->cacheDir, first->cacheDir);
        // The time may move on between the calls but must not go back; the test doesn't ask for
        // the original creation time to be kept.
        EXPECT_GE(second->createdAtMs, first->createdAtMs);
        EXPECT_EQ(read_file(second->storageStatePath), c.storage_state);
        EXPECT_TRUE(fs::is_directory(second->cacheDir));
        // Removes the whole root, so the next case's first call creates everything anew and an
        // edited storage state can't leak into it.
        fs::remove_all(temp.workspace_root());
    }
}

// Anything that exists at the storage state's name counts as there, even a directory. The call
// succeeds and leaves its contents alone.
TEST_F(AccountWorkspaces, StorageStateDirectoryIsLeftAlone)
{
    const fs::path state = temp.workspace_root() / "acct" / "storage-state.json";
    fs::create_directories(state / "inner");
    const auto profile = ensure_account_workspace("acct");
    ASSERT_TRUE(profile.has_value()) << profile.error();
    EXPECT_EQ(profile->storageStatePath, state.native());
    EXPECT_EQ(testing::entries(state), std::set<std::string>{"inner"});
}

// Seeding goes through the link: the target gets the contents and the link stays a link, so a user
// who keeps the state elsewhere doesn't lose that set-up.
TEST_F(AccountWorkspaces, DanglingStorageStateLinkGetsItsTargetSeeded)
{
    const fs::path dir = temp.workspace_root() / "acct";
    fs::create_directories(dir);
    fs::create_symlink("state-target.json", dir / "storage-state.json");

    const auto profile = ensure_account_workspace("acct");
    ASSERT_TRUE(profile.has_value()) << profile.error();
    EXPECT_TRUE(fs::is_symlink(dir / "storage-state.json"));
    EXPECT_EQ(read_file(dir / "state-target.json"), storage_state_seed);
}

// The recipe cache keeps its files in "_recipes" under the same root, and sanitizing leaves that
// name as it is. An account of that name therefore shares the directory, and the two sets of files
// must live side by side.
TEST_F(AccountWorkspaces, RecipesDirectoryCanServeAsAProfile)
{
    ASSERT_TRUE(save_cached_recipe("douyin", "{}").has_value());
    const auto profile = ensure_account_workspace("_recipes");
    ASSERT_TRUE(profile.has_value()) << profile.error();

    const fs::path recipes = temp.workspace_root() / "_recipes";
    EXPECT_EQ(profile->profileDir, recipes.native());
    EXPECT_EQ(read_file(recipes / "douyin.json"), "{}");
    EXPECT_EQ(read_file(recipes / "storage-state.json"), storage_state_seed);
    EXPECT_TRUE(fs::is_directory(recipes / "cache"));
}

// Each message names the step that failed, followed by the system's error text where there is one.
// The table also fixes the order of checks: an empty key is reported even when HOME is unset as
// well.
TEST_F(AccountWorkspaces, EnsureFailuresNameTheirCause)
{
    const fs::path root = temp.workspace_root();
    struct Case {
        const char* what;
        std::string key;
        std::function<void()> arrange;
        std::string_view error;
    };
    const Case cases[] = {
        {"empty key", "", [] {}, "accountKey 不能为空"},
        {"blank key", " \t\u3000", [] {}, "accountKey 不能为空"},
        {"empty key without home", "", [] { set_env("HOME", std::nullopt); },
         "accountKey 不能为空"},
        {"no home", "acct", [] { set_env("HOME", std::nullopt); },
         "无法定位用户主目录（HOME / USERPROFILE 均未设置）"},
        {"file at the root", "acct",
         [&] {
             // Only the parent is created as a directory, so the file takes the place of the root
             // itself.
             fs::create_directories(root.parent_path());
             write_file(root, "x");
         },
         "创建工作区根目录失败: File exists (os error 17)"},
        {"file at the profile", "acct",
         [&] {
             fs::create_directories(root);
             // Here the obstacle is a parent of the cache path, hence "Not a directory". In the
             // next case it stands at the end of that path, hence "File exists".
             write_file(root / "acct", "x");
         },
         "创建账号工作区失败: Not a directory (os error 20)"},
        {"file at the cache", "acct",
         [&] {
             fs::create_directories(root / "acct");
             write_file(root / "acct" / "cache", "x");
         },
         "创建账号工作区失败: File exists (os error 17)"},
        {"storage state links into a missing directory", "acct",
         [&] {
             fs::create_directories(root / "acct");
             // The link dangles like the one that gets seeded, but the directory its target would
             // go into is missing too, so the seed can't be created.
             fs::create_symlink("missing/state.json", root / "acct" / "storage-state.json");
         },
         "初始化 storage-state.json 失败: No such file or directory (os error 2)"},
        {"storage state links in a loop", "acct",
         [&] {
             fs::create_directories(root / "acct");
             // The two links name each other, so resolving either of them never ends.
             fs::create_symlink("loop", root / "acct" / "storage-state.json");
             fs::create_symlink("storage-state.json", root / "acct" / "loop");
         },
         "初始化 storage-state.json 失败: Too many levels of symbolic links (os error 40)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases unset HOME, and the next ones would then fail for the wrong reason.
        set_env("HOME", temp.home().native());
        fs::remove_all(temp.home() / ".tavrelle-desktop");
        c.arrange();
        // Taken after arranging and before the call, so it tells the directories made by the case
        // from those made by the call.
        const bool had_app_dir = fs::exists(temp.home() / ".tavrelle-desktop");

        const auto profile = ensure_account_workspace(c.key);
        ASSERT_FALSE(profile.has_value());
        EXPECT_EQ(profile.error(), c.error);
        // Applies to the cases that fail on the key or on HOME: they must be refused before
        // anything is created on disk.
        if (!had_app_dir) {
            EXPECT_FALSE(fs::exists(temp.home() / ".tavrelle-desktop"));
        }
    }
}

// Six processes each ensure the same workspace 20 times, 120 calls in all. None may fail because
// another one got there first.
TEST_F(AccountWorkspaces, ConcurrentEnsuresSeedOnce)
{
    constexpr int writers = 6;
    std::vector<ChildProcess> children;
    for (int i = 0; i < writers; ++i) {
        children.push_back(ChildProcess::run([] {
            bool ok = true;
            for (int round = 0; round < 20; ++round) {
                // The call stands left of &&, so it runs in every round even after a failure.
                ok = ensure_account_workspace("shared").has_value() && ok;
            }
            return ok ? 0 : 1;
        }));
    }
    for (ChildProcess& child : children) {
        EXPECT_EQ(child.wait(), (ChildEnd{.exit_code = 0, .signal = 0}));
    }
    const fs::path dir = temp.workspace_root() / "shared";
    // Whoever won, the file holds the seed exactly once and whole.
    EXPECT_EQ(read_file(dir / "storage-state.json"), storage_state_seed);
    EXPECT_EQ(testing::entries(dir), (std::set<std::string>{"cache", "storage-state.json"}));
}

} // namespace
} // namespace tavrelle
