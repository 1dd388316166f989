/*
 * Checks that remove_file takes away a name and treats a name that is already gone as success,
 * while other failures come back as errno values. Each test compares the directory listing
 * afterwards, which shows both what went and what had to stay.
 */
#include "base/remove_file.hpp"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "expected_matchers.hpp"
#include "temp_home.hpp"
#include "test_files.hpp"

namespace tavrelle {
namespace {

namespace fs = std::filesystem;
using testing::CoreTest;
using testing::entries;
using testing::IsErrorWith;
using testing::IsOk;
using testing::write_file;

using RemoveFile = CoreTest;

TEST_F(RemoveFile, RemovesTheNameAndCountsWhatIsGoneAsRemoved)
{
    const fs::path dir = temp.base() / "things";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::set<std::string> left; // in `dir` afterwards
    };
    // Both link cases have "name" as the link. Removal must act on the link itself: following it
    // would delete "target" in one case and find nothing to delete in the other.
    const Case cases[] = {
        {"a file", [&] { write_file(dir / "name", "x"); }, {}},
        {"nothing", [] {}, {}},
        {"a link, not what it leads to",
         [&] {
             write_file(dir / "target", "kept");
             fs::create_symlink("target", dir / "name");
         },
         {"target"}},
        {"a dangling link", [&] { fs::create_symlink("gone", dir / "name"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        // The directory is made anew for each case, so the listing holds nothing but what this
        // case arranged.
        fs::create_directory(dir);
        c.arrange();
        EXPECT_THAT(remove_file(dir / "name"), IsOk());
        EXPECT_EQ(entries(dir), c.left);
    }
}

TEST_F(RemoveFile, ReportsWhatItCannotRemove)
{
    const fs::path dir = temp.base() / "things";
    fs::create_directories(dir / "folder");
    write_file(dir / "file", "x");
    struct Case {
        const char* name;
        int error;
    };
    // "file/below" doesn't exist either, yet it isn't counted as gone: ENOTDIR is reported, unlike
    // the ENOENT of a plain missing name.
    const Case cases[] = {
        {"folder", EISDIR},
        {"file/below", ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(remove_file(dir / c.name), IsErrorWith(c.error));
    }
    // The refused calls must have had no effect, neither on the folder nor on the file used as a
    // parent.
    EXPECT_EQ(entries(dir), (std::set<std::string>{"file", "folder"}));
}

} // namespace
} // namespace tavrelle
