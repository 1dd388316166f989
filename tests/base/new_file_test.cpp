/*
 * Checks that create_file_once seeds a file where there is none and leaves whatever is already
 * there alone, counting both outcomes as success. The tests look at the directory listing as well
 * as the contents, so a stray temporary file would show up. The last test lets several child
 * processes race for one name, held back by a pipe until all of them may start.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/new_file.hpp"
#include "child_process.hpp"
#include "temp_home.hpp"
#include "test_files.hpp"

namespace tavrelle {
namespace {

namespace fs = std::filesystem;
using testing::ChildEnd;
using testing::ChildProcess;
using testing::CoreTest;
using testing::entries;
using testing::read_file;
using testing::write_file;

using CreateFileOnce = CoreTest;

TEST_F(CreateFileOnce, WritesOnlyWhereNothingIsYet)
{
    const fs::path dir = temp.base() / "profile";
    const fs::path file = dir / "state.json";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string contents;        // of `file` (or the link's target) afterwards
        std::set<std::string> names; // in `dir` afterwards
    };
    // A dangling link counts as nothing there: the seed lands in target.json, and reading through
    // the link finds it. An empty file counts as there, so its contents stay empty.
    const Case cases[] = {
        {"nothing there", [] {}, "seed", {"state.json"}},
        {"a file with other contents",
         [&] { write_file(file, "mine, keep it"); },
         "mine, keep it",
         {"state.json"}},
        {"an empty file", [&] { write_file(file, ""); }, "", {"state.json"}},
        {"a dangling link",
         [&] { fs::create_symlink("target.json", file); },
         "seed",
         {"state.json", "target.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty directory. Without this, the file of the case before
        // would decide the outcome.
        fs::remove_all(dir);
        fs::create_directory(dir);
        c.arrange();

        const auto created = create_file_once(file, "seed");
        ASSERT_TRUE(created.has_value()) << created.error();
        EXPECT_EQ(read_file(file), c.contents);
        EXPECT_EQ(entries(dir), c.names);
    }
}

// The call succeeds although no file could be written at that name, so success alone doesn't
// promise a readable file.
TEST_F(CreateFileOnce, ExistingDirectoryCountsAsThere)
{
    const fs::path dir = temp.base() / "state.json";
    fs::create_directory(dir);
    const auto created = create_file_once(dir, "seed");
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_empty(dir));
}

// The parent directory is a precondition: it isn't created on the way, and the caller gets ENOENT.
TEST_F(CreateFileOnce, MissingDirectoryFails)
{
    const auto created = create_file_once(temp.base() / "missing" / "state.json", "seed");
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error(), ENOENT);
}

// Racing creators each bring their own contents: exactly one of them lands, whole, and no
// temporary file is left behind.
TEST_F(CreateFileOnce, RacingCreatorsLeaveOneWholeFile)
{
    constexpr int creators = 8;
    const fs::path file = temp.base() / "state.json";
    std::vector<std::string> contents;
    for (int i = 0; i < creators; ++i) {
        // Each creator writes 64 KiB of its own letter, 'a' to 'h', so a mixed or shortened file
        // equals none of the eight strings.
        contents.emplace_back(64 * 1024, static_cast<char>('a' + i));
    }
    // The pipe is a starting gate. Nothing is ever written to it; its end-of-file is the signal to
    // go.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<ChildProcess> children;
    for (const std::string& mine : contents) {
        // The child must close its own copy of the write end first, or that copy would keep the
        // end-of-file from ever coming.
        children.push_back(ChildProcess::run([&] {
            char go = 0;
            ::close(start[1]);
            // A result of 0 is end-of-file. A failed read gives -1 and makes the child exit with
            // 1.
            const bool waited = ::read(start[0], &go, 1) == 0;
            // Losing the race is still success, so every child is expected to exit with 0.
            return waited && create_file_once(file, mine) ? 0 : 1;
        }));
    }
    ::close(start[0]);
    ::close(start[1]); // every child sees end-of-file at once
    for (ChildProcess& child : children) {
        EXPECT_EQ(child.wait(), (ChildEnd{.exit_code = 0, .signal = 0}));
    }
    const std::string landed = read_file(file);
    EXPECT_NE(std::find(contents.begin(), contents.end(), landed), contents.end());
    // "home" is the fixture's own directory beside the file.
    EXPECT_EQ(entries(temp.base()), (std::set<std::string>{"home", "state.json"}));
}

} // namespace
} // namespace tavrelle
