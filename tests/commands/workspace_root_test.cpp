#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/workspace_root.hpp"
#include "temp_home.hpp"
#include "test_files.hpp"

namespace tavrelle {
namespace {

namespace fs = std::filesystem;
using testing::CoreTest;
using testing::set_env;

constexpr std::string_view no_home = "无法定位用户主目录（HOME / USERPROFILE 均未设置）";
constexpr std::string_view tail = "/.tavrelle-desktop/workspaces";

using WorkspaceRoot = CoreTest;

TEST_F(WorkspaceRoot, ComesFromHomeElseUserProfile)
{
    const std::string home = temp.home().native();
    const std::string profile = (temp.base() / "profile").native();
    const std::string nested = (temp.base() / "not/yet/there").native();
    struct Case {
        const char* what;
        std::optional<std::string> home;
        std::optional<std::string> userprofile;
        std::optional<std::string> root; // nullopt: the no-home error
    };
    const Case cases[] = {
        {"home", home, std::nullopt, home + std::string(tail)},
        {"home wins", home, profile, home + std::string(tail)},
        {"trailing slash", home + "/", std::nullopt, home + std::string(tail)},
        {"missing home is created", nested, std::nullopt, nested + std::string(tail)},
        {"user profile", std::nullopt, profile, profile + std::string(tail)},
        {"home not unicode", home + "\xFF", profile, profile + std::string(tail)},
        {"empty home is relative", "", profile, std::string(tail.substr(1))},
        {"home not unicode, no profile", home + "\xFF", std::nullopt, std::nullopt},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path cwd = temp.base() / "cwd" / c.what;
        fs::create_directories(cwd);
        fs::current_path(cwd);
        set_env("HOME", c.home);
        set_env("USERPROFILE", c.userprofile);

        const auto root = resolve_base_workspace_dir();
        if (c.root) {
            ASSERT_TRUE(root.has_value()) << root.error();
            EXPECT_EQ(root->native(), *c.root);
            EXPECT_TRUE(fs::is_directory(*c.root));
        } else {
            ASSERT_FALSE(root.has_value());
            EXPECT_EQ(root.error(), no_home);
            EXPECT_TRUE(fs::is_empty(cwd));
        }
        fs::remove_all(temp.home() / ".tavrelle-desktop");
        fs::remove_all(temp.base() / "profile");
    }
}

TEST_F(WorkspaceRoot, CreationFailureNamesTheSystemError)
{
    const fs::path app_dir = temp.home() / ".tavrelle-desktop";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string_view error;
    };
    const Case cases[] = {
        {"file at the root",
         [&] {
             fs::create_directory(app_dir);
             testing::write_file(app_dir / "workspaces", "x");
         },
         "创建工作区根目录失败: File exists (os error 17)"},
        {"dangling link at the root",
         [&] {
             fs::create_directory(app_dir);
             fs::create_symlink("nowhere", app_dir / "workspaces");
         },
         "创建工作区根目录失败: File exists (os error 17)"},
        {"file at a parent", [&] { testing::write_file(app_dir, "x"); },
         "创建工作区根目录失败: Not a directory (os error 20)"},
        {"home is a file",
         [&] {
             testing::write_file(temp.base() / "plain", "x");
             set_env("HOME", (temp.base() / "plain").native());
         },
         "创建工作区根目录失败: Not a directory (os error 20)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(app_dir);
        set_env("HOME", temp.home().native());
        c.arrange();
        const auto root = resolve_base_workspace_dir();
        ASSERT_FALSE(root.has_value());
        EXPECT_EQ(root.error(), c.error);
    }
}

TEST_F(WorkspaceRoot, ExistingRootIsLeftAsItIs)
{
    const fs::path root = temp.workspace_root();
    fs::create_directories(root / "Shop");
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(root, old_time);

    const auto resolved = resolve_base_workspace_dir();
    ASSERT_TRUE(resolved.has_value()) << resolved.error();
    EXPECT_EQ(*resolved, root);
    EXPECT_EQ(fs::last_write_time(root), old_time);
    EXPECT_EQ(testing::entries(root), std::set<std::string>{"Shop"});
}

TEST_F(WorkspaceRoot, LinkedAppDirectoryIsUsedNotResolved)
{
    fs::create_directory(temp.base() / "elsewhere");
    fs::create_directory_symlink(temp.base() / "elsewhere", temp.home() / ".tavrelle-desktop");

    const auto root = resolve_base_workspace_dir();
    ASSERT_TRUE(root.has_value()) << root.error();
    EXPECT_EQ(*root, temp.workspace_root());
    EXPECT_TRUE(fs::is_directory(temp.base() / "elsewhere" / "workspaces"));
    EXPECT_EQ(testing::permission_bits(temp.base() / "elsewhere"), 0755U);
}

TEST_F(WorkspaceRoot, AppDirectoryMadeHereIsPrivate)
{
    struct Case {
        const char* what;
        mode_t umask;
        bool home_missing;
        std::optional<unsigned> existing_app_dir; // its mode before the call
        unsigned home_mode;                       // when made by the call
        unsigned app_dir_mode;
        unsigned root_mode;
    };
    const Case cases[] = {
        {"new, umask 022", 022, false, std::nullopt, 0, 0700, 0755},
        {"new, umask 077", 077, false, std::nullopt, 0, 0700, 0700},
        {"new with missing home, umask 022", 022, true, std::nullopt, 0755, 0700, 0755},
        {"new with missing home, umask 077", 077, true, std::nullopt, 0700, 0700, 0700},
        {"existing open, umask 077", 077, false, 0755, 0, 0755, 0700},
        {"existing odd, umask 022", 022, false, 0751, 0, 0751, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::umask(022);
        fs::remove_all(temp.home());
        fs::create_directory(temp.home());
        const fs::path home = c.home_missing ? temp.home() / "not" / "yet" : temp.home();
        set_env("HOME", home.native());
        if (c.existing_app_dir) {
            fs::create_directory(home / ".tavrelle-desktop");
            ::chmod((home / ".tavrelle-desktop").c_str(), *c.existing_app_dir);
        }
        ::umask(c.umask);

        const auto root = resolve_base_workspace_dir();
        ASSERT_TRUE(root.has_value()) << root.error();
        EXPECT_EQ(*root, home / ".tavrelle-desktop" / "workspaces");
        if (c.home_missing) {
            EXPECT_EQ(testing::permission_bits(temp.home() / "not"), c.home_mode);
            EXPECT_EQ(testing::permission_bits(home), c.home_mode);
        }
        EXPECT_EQ(testing::permission_bits(home / ".tavrelle-desktop"), c.app_dir_mode);
        EXPECT_EQ(testing::permission_bits(*root), c.root_mode);
    }
}

} // namespace
} // namespace tavrelle
