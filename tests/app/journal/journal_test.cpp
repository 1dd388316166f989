// One run's log among the runs before it: what the previous run wrote, read before this one
// writes, and the secrets no kept line holds.
#include "app/journal/journal.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/expected_matchers.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_files.hpp"

namespace tavrelle {
namespace {

using testing::CoreTest;
using testing::IsOk;
using testing::IsOkAnd;
using testing::read_file;
using testing::write_file;
using Lines = std::vector<std::string>;

constexpr std::uint64_t run_start = 1'797'000'000'000;

class JournalTest : public CoreTest {
protected:
    std::filesystem::path folder = temp.home() / "state" / "journal";

    // One run of the application that logs `lines` and ends.
    void run_logging(const Lines& lines)
    {
        Journal journal(folder, [] { return run_start; });
        ASSERT_THAT(journal.append(lines), IsOk());
    }

    // "run 0" to "run {count - 1}", from "run {from}" on.
    static Lines numbered(const char* run, int count, int from = 0)
    {
        Lines lines;
        for (int i = from; i < count; ++i) {
            lines.push_back(std::string(run) + " " + std::to_string(i));
        }
        return lines;
    }
};

TEST_F(JournalTest, TheFirstWriteOfARunMarksIt)
{
    EXPECT_EQ(run_mark_line(1'797'000'000'123), "—— 新的运行 2026-12-11T14:40:00.123Z ——");
    EXPECT_TRUE(is_run_mark(run_mark_line(0)));
    EXPECT_FALSE(is_run_mark("[2026-12-11T14:40:00.123Z] —— 新的运行"));

    Journal journal(folder, [] { return run_start; });
    ASSERT_THAT(journal.append(Lines{}), IsOk());
    EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing to keep, no mark either";
    ASSERT_THAT(journal.append(Lines{"a", "b"}), IsOk());
    ASSERT_THAT(journal.append(Lines{"c"}), IsOk());
    EXPECT_EQ(read_file(folder / "log.txt"), run_mark_line(run_start) + "\na\nb\nc\n");
}

// The previous run is the one that wrote last: the lines after the last mark, the newest of
// them, the same however often this run asks and whatever it writes meanwhile.
TEST_F(JournalTest, ThePreviousRunIsTheNewestLinesAfterTheLastMarkBeforeThisRun)
{
    const struct {
        const char* name;
        std::vector<Lines> runs_before;
        std::size_t count;
        Lines previous;
    } cases[] = {
        {"first run ever", {}, 20, {}},
        {"one run before", {{"a", "b", "c"}}, 20, {"a", "b", "c"}},
        {"only its newest lines", {{"a", "b", "c"}}, 2, {"b", "c"}},
        {"not the runs before it", {{"a", "b"}, {"c"}}, 20, {"c"}},
        {"twenty of a long run", {numbered("x", 30)}, 20, numbered("x", 30, 10)},
        {"at most 500", {numbered("y", 600)}, 1000, numbered("y", 600, 100)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(folder);
        for (const Lines& run : row.runs_before) {
            run_logging(run);
        }
        Journal journal(folder, [] { return run_start; });
        EXPECT_THAT(journal.previous_run(row.count), IsOkAnd(row.previous));
        ASSERT_THAT(journal.append(Lines{"this run"}), IsOk());
        EXPECT_THAT(journal.previous_run(row.count), IsOkAnd(row.previous));
    }
}

// A run may write before the page asks for the previous one (a line logged at once on load).
TEST_F(JournalTest, ThePreviousRunIsReadBeforeThisRunFirstWrites)
{
    run_logging({"before"});
    Journal journal(folder, [] { return run_start; });
    ASSERT_THAT(journal.append(Lines{"now"}), IsOk());
    EXPECT_THAT(journal.previous_run(20), IsOkAnd(Lines{"before"}));
}

TEST_F(JournalTest, FilesWithoutAMarkAreOneRun)
{
    std::filesystem::create_directories(folder);
    write_file(folder / "log.1.txt", "a\n");
    write_file(folder / "log.txt", "b\nc\n");
    Journal journal(folder, [] { return run_start; });
    EXPECT_THAT(journal.previous_run(20), IsOkAnd(Lines{"a", "b", "c"}));
}

TEST_F(JournalTest, AWithheldSecretAndBearerCredentialsNeverReachTheFiles)
{
    run_logging({"earlier run sent t0k-s3cr3t by mistake"});
    Journal journal(folder, [] { return run_start; });
    journal.withhold("t0k-s3cr3t");
    journal.withhold("");
    ASSERT_THAT(
        journal.append(Lines{"token t0k-s3cr3t in a line", "Authorization: Bearer abc.DEF-1",
                             "配方同步失败: douyin (HTTP 401)"}),
        IsOk());
    const std::string kept = read_file(folder / "log.txt");
    const std::string this_run = kept.substr(kept.rfind("—— 新的运行"));
    EXPECT_EQ(this_run,
              run_mark_line(run_start) +
                  "\ntoken *** in a line\nAuthorization: Bearer ***\n"
                  "配方同步失败: douyin (HTTP 401)\n");
    EXPECT_THAT(journal.previous_run(20), IsOkAnd(Lines{"earlier run sent *** by mistake"}))
        << "lines of a run before are blotted out again when shown";
}

TEST_F(JournalTest, FailuresAreWholeTexts)
{
    std::filesystem::create_directories(folder / "log.txt");
    Journal journal(folder, [] { return run_start; });
    EXPECT_THAT(
        journal.previous_run(20),
        testing::IsErrorWith(std::string("读取运行日志失败: Is a directory (os error 21)")));
    EXPECT_THAT(
        journal.append(Lines{"a"}),
        testing::IsErrorWith(std::string("写入运行日志失败: Is a directory (os error 21)")));
}

} // namespace
} // namespace tavrelle
