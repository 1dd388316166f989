#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "child_process.hpp"
#include "commands/recipe_cache.hpp"
#include "temp_home.hpp"
#include "test_files.hpp"

namespace tavrelle {
namespace {

namespace fs = std::filesystem;
using testing::ChildEnd;
using testing::ChildProcess;
using testing::CoreTest;
using testing::entries;
using testing::permission_bits;
using testing::read_file;
using testing::write_file;

class RecipeSaveSafety : public CoreTest {
protected:
    fs::path recipes() const { return temp.workspace_root() / "_recipes"; }
    fs::path cache_file() const { return recipes() / "douyin.json"; }
    fs::path temp_file() const { return recipes() / ".douyin.json.tmp"; }

    void save_old_bundle() { ASSERT_TRUE(save_cached_recipe("douyin", old_bundle).has_value()); }

    const std::string old_bundle = R"({"recipe":{"version":"1"}})";
    const std::string new_bundle =
        R"({"recipe":{"version":"2","steps":[)" + std::string(200, ' ') + "]}}";
};

// Caps the size of files this process may write and turns the signal that exceeding the cap
// sends into a plain EFBIG, for as long as the guard lives.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_limit_);
        saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit cap{bytes, saved_limit_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &cap);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;
    ~FileSizeCap()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
        std::signal(SIGXFSZ, saved_handler_);
    }

private:
    rlimit saved_limit_{};
    void (*saved_handler_)(int) = nullptr;
};

TEST_F(RecipeSaveSafety, FailedWriteKeepsThePreviousBundleAndNoTemporaryFile)
{
    save_old_bundle();
    std::expected<std::string, std::string> saved;
    {
        const FileSizeCap cap(old_bundle.size() + 4);
        saved = save_cached_recipe("douyin", new_bundle);
    }
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "写入配方缓存失败: File too large (os error 27)");
    EXPECT_EQ(read_file(cache_file()), old_bundle);
    EXPECT_FALSE(fs::exists(temp_file()));
}

TEST_F(RecipeSaveSafety, BlockedHelperFilesFailTheSaveAndKeepThePreviousBundle)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string_view error;
    };
    const Case cases[] = {
        {"directory at the temporary file", [&] { fs::create_directories(temp_file() / "inner"); },
         "写入配方缓存失败: Is a directory (os error 21)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(recipes());
        save_old_bundle();
        c.arrange();
        const auto saved = save_cached_recipe("douyin", new_bundle);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error(), c.error);
        EXPECT_EQ(read_file(cache_file()), old_bundle);
    }
}

TEST_F(RecipeSaveSafety, LinkedCacheFileKeepsItsLinkAndTheTargetGetsTheBundle)
{
    const fs::path elsewhere = temp.base() / "elsewhere";
    struct Case {
        const char* what;
        std::vector<std::pair<fs::path, fs::path>> links; // link -> text stored in it
        fs::path target;
        bool target_exists;
    };
    const Case cases[] = {
        {"absolute link", {{cache_file(), elsewhere / "t.json"}}, elsewhere / "t.json", true},
        {"relative link",
         {{cache_file(), "../../../../elsewhere/t.json"}},
         elsewhere / "t.json",
         true},
        {"chain of links",
         {{cache_file(), elsewhere / "hop.json"}, {elsewhere / "hop.json", "t.json"}},
         elsewhere / "t.json",
         true},
        {"dangling link", {{cache_file(), elsewhere / "new.json"}}, elsewhere / "new.json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(recipes());
        fs::remove_all(elsewhere);
        fs::create_directories(recipes());
        fs::create_directories(elsewhere);
        if (c.target_exists) {
            write_file(c.target, old_bundle);
        }
        for (const auto& [link, to] : c.links) {
            fs::create_symlink(to, link);
        }

        const auto saved = save_cached_recipe("douyin", new_bundle);
        ASSERT_TRUE(saved.has_value()) << saved.error();
        EXPECT_EQ(read_file(c.target), new_bundle);
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(link));
            EXPECT_EQ(fs::read_symlink(link), to);
        }
        EXPECT_EQ(load_cached_recipe("douyin").value(), new_bundle);
        EXPECT_FALSE(fs::exists(elsewhere / ".t.json.tmp"));
        EXPECT_FALSE(fs::exists(elsewhere / ".new.json.tmp"));
    }
}

TEST_F(RecipeSaveSafety, ReplacedFileKeepsItsPermissionBits)
{
    const unsigned modes[] = {0600U, 0640U, 0444U, 0000U};
    for (const unsigned mode : modes) {
        SCOPED_TRACE(::testing::Message() << std::oct << mode);
        save_old_bundle();
        fs::permissions(cache_file(), static_cast<fs::perms>(mode));
        ASSERT_TRUE(save_cached_recipe("douyin", new_bundle).has_value());
        EXPECT_EQ(permission_bits(cache_file()), mode);
        fs::remove(cache_file());
    }
}

TEST_F(RecipeSaveSafety, NewFileFollowsTheUmask)
{
    struct Case {
        mode_t umask;
        unsigned mode;
    };
    constexpr Case cases[] = {{022, 0644U}, {027, 0640U}, {077, 0600U}, {0, 0666U}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "umask " << std::oct << c.umask);
        fs::remove_all(recipes());
        ::umask(c.umask);
        ASSERT_TRUE(save_cached_recipe("douyin", new_bundle).has_value());
        EXPECT_EQ(permission_bits(cache_file()), c.mode);
    }
}

TEST_F(RecipeSaveSafety, StaleTemporaryFileIsClearedByTheNextSave)
{
    save_old_bundle();
    write_file(temp_file(), "half a bundle from a killed save, longer than the new one will be");
    fs::permissions(temp_file(), fs::perms::owner_read);

    ASSERT_TRUE(save_cached_recipe("douyin", new_bundle).has_value());
    EXPECT_EQ(read_file(cache_file()), new_bundle);
    EXPECT_EQ(permission_bits(cache_file()), 0644U);
    EXPECT_EQ(entries(recipes()), std::set<std::string>{"douyin.json"});
}

// The kernel kills the saving process partway through its write (SIGXFSZ at the size cap),
// which is as abrupt as SIGKILL. The old bundle must survive and the next save must succeed.
TEST_F(RecipeSaveSafety, SaveKilledMidwayLeavesTheOldBundleAndNothingInTheWay)
{
    save_old_bundle();
    ChildProcess saver = ChildProcess::run([this] {
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit cap{16, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &cap);
        (void)save_cached_recipe("douyin", new_bundle);
        return 0;
    });
    const ChildEnd end = saver.wait();
    ASSERT_NE(end.signal, 0) << end;
    EXPECT_EQ(end.signal, SIGXFSZ);
    EXPECT_EQ(read_file(cache_file()), old_bundle);

    ASSERT_TRUE(save_cached_recipe("douyin", new_bundle).has_value());
    EXPECT_EQ(read_file(cache_file()), new_bundle);
    EXPECT_FALSE(fs::exists(temp_file()));
}

} // namespace
} // namespace tavrelle
