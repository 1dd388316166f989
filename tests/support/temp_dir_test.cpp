/*
 * Checks where temporary directories go, how they are made and removed, and that TempHome restores
 * the environment. The tests change real variables of the test process, so the fixture undoes that
 * after each one. Where a test needs a real parent directory, it makes a TempHome and points
 * TEST_TMPDIR at or below its base.
 */
#include "tests/support/temp_dir.hpp"

#include <array>
#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "tests/support/temp_home.hpp"
#include "tests/support/test_files.hpp"

namespace tavrelle::testing {
namespace {

// Puts the environment back as it was when the test ends.
class TempDirTest : public ::testing::Test {
private:
    // GoogleTest makes a new fixture object for each test, so this copy is taken before the test
    // body and put back after it.
    SavedEnvironment saved_environment_;
};

TEST_F(TempDirTest, ParentIsTestTmpdirThenTmpdirThenSlashTmp)
{
    struct Case {
        const char* what;
        std::optional<std::string> test_tmpdir;
        std::optional<std::string> tmpdir;
        std::filesystem::path parent;
    };
    // The directories need not exist, because temp_parent() returns the value without looking at
    // the disk.
    const std::array<Case, 6> cases{{
        {"both set", "/scratch/test", "/scratch/tmp", "/scratch/test"},
        {"only TEST_TMPDIR", "/scratch/test", std::nullopt, "/scratch/test"},
        {"only TMPDIR", std::nullopt, "/scratch/tmp", "/scratch/tmp"},
        {"TEST_TMPDIR empty", "", "/scratch/tmp", "/scratch/tmp"},
        {"neither", std::nullopt, std::nullopt, "/tmp"},
        {"both empty", "", "", "/tmp"},
    }};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        set_env("TEST_TMPDIR", row.test_tmpdir);
        set_env("TMPDIR", row.tmpdir);
        EXPECT_EQ(temp_parent(), row.parent);
    }
}

TEST_F(TempDirTest, MakesAFreshDirectoryAndRemovesItWithWhatItHolds)
{
    // Made before TEST_TMPDIR changes, since its own directory goes under the parent in force at
    // this moment.
    const TempHome temp;
    set_env("TEST_TMPDIR", temp.base().native());
    std::filesystem::path made;
    {
        const TempDir first("probe");
        const TempDir second("probe");
        // A copy, because path() returns a reference into `first`, which is gone after the block.
        made = first.path();
        EXPECT_EQ(first.path().parent_path(), temp.base());
        EXPECT_TRUE(first.path().filename().native().starts_with("probe-")) << first.path();
        EXPECT_NE(first.path(), second.path());
        EXPECT_TRUE(std::filesystem::is_directory(first.path()));
        // A directory with a file in it can only go by recursive removal.
        std::filesystem::create_directory(first.path() / "nested");
        write_file(first.path() / "nested" / "file", "bytes");
    }
    EXPECT_FALSE(std::filesystem::exists(made));
    // TempHome itself made "home"; any other name would be left over from `first` or `second`.
    EXPECT_EQ(entries(temp.base()), (std::set<std::string>{"home"}));
}

TEST_F(TempDirTest, AMissingParentThrowsWithThePattern)
{
    const TempHome temp;
    const std::filesystem::path missing = temp.base() / "missing";
    set_env("TEST_TMPDIR", missing.native());
    try {
        const TempDir dir("probe");
        ADD_FAILURE() << "made " << dir.path();
    } catch (const std::system_error& failure) {
        EXPECT_EQ(failure.code().value(), ENOENT);
        // The exception appends ": " and the system's error text to the message it was given. The
        // six X's show that the pattern is reported, not the buffer handed to mkdtemp.
        EXPECT_EQ(std::string(failure.what()),
                  "mkdtemp " + missing.native() + "/probe-XXXXXX: No such file or directory");
    }
}

// A window test once left a bus address into its removed directory for the next test's app.
TEST_F(TempDirTest, TempHomePutsBackEveryVariableTheTestChanged)
{
    // Set before TempHome is made, so that its saved copy holds these values.
    set_env("TAVRELLE_KEPT", "before");
    set_env("TAVRELLE_UNSET_IN_TEST", "before");
    // Unset first, in case the test run inherited a variable of this name.
    set_env("TAVRELLE_ADDED_IN_TEST", std::nullopt);
    const auto home = get_env("HOME");
    {
        const TempHome temp;
        set_env("TAVRELLE_KEPT", "changed");
        set_env("TAVRELLE_UNSET_IN_TEST", std::nullopt);
        set_env("TAVRELLE_ADDED_IN_TEST", "added");
        EXPECT_EQ(get_env("HOME"), temp.home().native());
    }
    EXPECT_EQ(get_env("TAVRELLE_KEPT"), "before");
    EXPECT_EQ(get_env("TAVRELLE_UNSET_IN_TEST"), "before");
    EXPECT_EQ(get_env("TAVRELLE_ADDED_IN_TEST"), std::nullopt);
    EXPECT_EQ(get_env("HOME"), home);
}

} // namespace
} // namespace tavrelle::testing
