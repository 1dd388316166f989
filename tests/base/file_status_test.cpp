/*
 * Builds a small tree of files, directories, links and a pipe under the fixture's temporary base,
 * then asks file_status about each name. One test covers names that lead to something and compares
 * kind and size. The other covers names that lead nowhere and compares the errno value carried as
 * the error. Both walk a table, with the name as the trace, so a failure tells which entry broke.
 */
#include "base/file_status.hpp"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "expected_matchers.hpp"
#include "temp_home.hpp"
#include "test_files.hpp"

namespace tavrelle {
namespace {

namespace fs = std::filesystem;
using testing::CoreTest;
using testing::IsErrorWith;
using testing::write_file;

using FileStatusTest = CoreTest;

// 5 << 30 is 5,368,709,120, more than 32 bits can hold. A size cut to 32 bits would come back as 1
// GiB and fail the comparison.
constexpr std::uint64_t five_gib = std::uint64_t{5} << 30U;

TEST_F(FileStatusTest, TellsWhatAPathNamesFollowingLinks)
{
    const fs::path dir = temp.base() / "things";
    fs::create_directory(dir);
    write_file(dir / "seven", "7 bytes");
    write_file(dir / "empty", "");
    testing::make_sparse_file(dir / "huge", five_gib);
    fs::create_directory(dir / "folder");
    // The targets are relative, so they resolve from the link's own directory, whatever the
    // working directory of the test is.
    fs::create_symlink("seven", dir / "to-seven");
    fs::create_symlink("folder", dir / "to-folder");
    // Opening a pipe for reading would normally wait for a writer, and there is none here, so a
    // status that opened its path that way would hang.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        FileKind kind;
        std::optional<std::uint64_t> size; // checked for regular files only
    };
    const Case cases[] = {
        {"seven", FileKind::regular, 7},
        {"empty", FileKind::regular, 0},
        {"huge", FileKind::regular, five_gib},
        {"to-seven", FileKind::regular, 7},
        {"folder", FileKind::directory, std::nullopt},
        {"to-folder", FileKind::directory, std::nullopt},
        {"fifo", FileKind::other, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto status = file_status(dir / c.name);
        ASSERT_TRUE(status.has_value()) << status.error();
        EXPECT_EQ(status->kind, c.kind);
        if (c.size) {
            EXPECT_EQ(status->size, *c.size);
        }
    }
}

TEST_F(FileStatusTest, NamesNothingWithStatsError)
{
    const fs::path dir = temp.base() / "things";
    fs::create_directory(dir);
    write_file(dir / "file", "x");
    fs::create_symlink("gone", dir / "dangling");
    // The link names itself, so following it can never end and the system gives up with ELOOP.
    fs::create_symlink("loop", dir / "loop");
    struct Case {
        const char* name;
        int error;
    };
    // A dangling link gives the same error as a missing name because the link is followed. A name
    // below a regular file is ENOTDIR instead, since the lookup fails before reaching the last
    // component.
    const Case cases[] = {
        {"missing", ENOENT},
        {"dangling", ENOENT},
        {"file/below", ENOTDIR},
        {"loop", ELOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(file_status(dir / c.name), IsErrorWith(c.error));
    }
}

} // namespace
} // namespace tavrelle
