// The kept log's files: bounded by rotation to the newest lines, open to the user alone whatever
// the umask, and never reached through a link.
#include "app/journal/journal_files.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/expected_matchers.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_files.hpp"

namespace tavrelle {
namespace {

using testing::CoreTest;
using testing::entries;
using testing::IsOk;
using testing::permission_bits;
using testing::read_file;
using testing::write_file;

class JournalFilesTest : public CoreTest {
protected:
    std::filesystem::path state = temp.home() / ".local" / "state";
    std::filesystem::path folder = journal_folder(state);
};

TEST_F(JournalFilesTest, LivesInAFolderNamedForTheApplication)
{
    EXPECT_EQ(journal_folder("/home/u/.local/state"),
              "/home/u/.local/state/cn.tavrelle.desktop.assistant");
}

// Past twice the limit, in one call and in many: two files, each within the limit, holding the
// newest lines without a gap.
TEST_F(JournalFilesTest, RotationKeepsTwoFilesWithinTheLimitHoldingTheNewestLines)
{
    for (const std::size_t batch : {std::size_t{1}, std::size_t{4000}}) {
        SCOPED_TRACE(batch);
        std::filesystem::remove_all(folder);
        std::vector<std::string> written;
        std::size_t bytes = 0;
        for (int number = 0; bytes <= journal_file_limit * 5 / 2; ++number) {
            written.push_back("[2026-12-16T08:30:00.000Z] 配方同步完成: douyin -> v" +
                              std::to_string(number) + std::string(60, '.'));
            bytes += written.back().size() + 1;
        }
        for (std::size_t at = 0; at < written.size(); at += batch) {
            const std::size_t end = std::min(written.size(), at + batch);
            ASSERT_THAT(append_journal_lines(folder, std::span(written).subspan(at, end - at)),
                        IsOk());
        }
        EXPECT_EQ(entries(folder), (std::set<std::string>{"log.1.txt", "log.txt"}));
        for (const char* name : {"log.txt", "log.1.txt"}) {
            EXPECT_LE(std::filesystem::file_size(folder / name), journal_file_limit) << name;
        }
        EXPECT_GT(std::filesystem::file_size(folder / "log.1.txt"), journal_file_limit - 200);
        const auto kept = read_journal_lines(folder);
        ASSERT_THAT(kept, IsOk());
        ASSERT_GT(kept->size(), written.size() / 3);
        const std::vector<std::string> newest(written.end() - static_cast<long>(kept->size()),
                                              written.end());
        EXPECT_EQ(*kept, newest);
    }
}

// The folders it makes are 0700 (the XDG rules' mode for the state folder) and the file 0600,
// whatever the umask would have given; what was there with a wider mode is narrowed.
TEST_F(JournalFilesTest, FolderAndFileAreTheUsersAloneUnderAnyUmask)
{
    for (const mode_t mask : {mode_t{0000}, mode_t{0022}, mode_t{0077}, mode_t{0777}}) {
        SCOPED_TRACE(::testing::Message() << "umask " << std::oct << mask);
        std::filesystem::remove_all(temp.home() / ".local");
        ::umask(mask);
        ASSERT_THAT(append_journal_lines(folder, std::vector<std::string>{"line"}), IsOk());
        EXPECT_EQ(permission_bits(state), 0700U);
        EXPECT_EQ(permission_bits(folder), 0700U);
        EXPECT_EQ(permission_bits(folder / "log.txt"), 0600U);
    }
    ::umask(0022);
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    std::filesystem::permissions(folder / "log.txt", std::filesystem::perms(0644));
    ASSERT_THAT(append_journal_lines(folder, std::vector<std::string>{"line"}), IsOk());
    EXPECT_EQ(permission_bits(folder), 0700U);
    EXPECT_EQ(permission_bits(folder / "log.txt"), 0600U);
    // The file that rotation starts is made the same way.
    ::umask(0);
    ASSERT_THAT(append_journal_lines(folder, std::vector<std::string>{std::string(200, 'x')}, 100),
                IsOk());
    EXPECT_EQ(permission_bits(folder / "log.txt"), 0600U);
    EXPECT_EQ(permission_bits(folder / "log.1.txt"), 0600U);
}

// The state folder the user already has is not the journal's: it keeps its mode.
TEST_F(JournalFilesTest, LeavesTheModeOfAFolderAboveItsOwnAsItWas)
{
    std::filesystem::create_directories(state);
    std::filesystem::permissions(state, std::filesystem::perms(0755));
    ASSERT_THAT(append_journal_lines(folder, std::vector<std::string>{"line"}), IsOk());
    EXPECT_EQ(permission_bits(state), 0755U);
    EXPECT_EQ(permission_bits(folder), 0700U);
}

TEST_F(JournalFilesTest, NeverWritesThroughALink)
{
    const auto elsewhere = temp.base() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(state);
    std::filesystem::create_directory_symlink(elsewhere, folder);
    EXPECT_FALSE(append_journal_lines(folder, std::vector<std::string>{"line"}));
    EXPECT_TRUE(entries(elsewhere).empty());

    std::filesystem::remove(folder);
    std::filesystem::create_directories(folder);
    write_file(elsewhere / "target", "theirs");
    std::filesystem::create_symlink(elsewhere / "target", folder / "log.txt");
    EXPECT_FALSE(append_journal_lines(folder, std::vector<std::string>{"line"}));
    EXPECT_EQ(read_file(elsewhere / "target"), "theirs");
}

TEST_F(JournalFilesTest, EachLineStaysOneLineOfBoundedLength)
{
    // The cut would split the three bytes of "开": the whole character goes.
    const std::string long_line = std::string(max_journal_line_bytes - 1, 'x') + "开始";
    const std::vector<std::string> lines{"two\nlines\r\nin one", "not \xff UTF-8", long_line, ""};
    ASSERT_THAT(append_journal_lines(folder, lines), IsOk());
    const auto kept = read_journal_lines(folder);
    ASSERT_THAT(kept, IsOk());
    ASSERT_EQ(kept->size(), 4U);
    EXPECT_EQ((*kept)[0], "two lines  in one");
    EXPECT_EQ((*kept)[1], "not \xEF\xBF\xBD UTF-8");
    EXPECT_EQ((*kept)[2], std::string(max_journal_line_bytes - 1, 'x'));
    EXPECT_EQ((*kept)[3], "");
}

TEST_F(JournalFilesTest, ReadsNothingBeforeTheFirstLineAndALineCutShortAsItIs)
{
    EXPECT_EQ(read_journal_lines(folder), std::vector<std::string>{});
    std::filesystem::create_directories(folder);
    write_file(folder / "log.1.txt", "a\nb\n");
    write_file(folder / "log.txt", "c\nd");
    EXPECT_EQ(read_journal_lines(folder), (std::vector<std::string>{"a", "b", "c", "d"}));
}

} // namespace
} // namespace tavrelle
