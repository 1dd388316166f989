// The diagnostics file as the Help menu saves it: gathered from where the application keeps its
// settings and log, open to the user alone, holding no token.
#include "app/diagnostics/diagnostics_file.hpp"

#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/desktop/desktop_files.hpp"
#include "app/journal/journal_files.hpp"
#include "tests/support/expected_matchers.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_files.hpp"

namespace tavrelle {
namespace {

using testing::CoreTest;
using testing::IsOk;
using testing::permission_bits;
using testing::read_file;
using testing::write_file;

// Saves a diagnostics report to disk and reads it back, to check what it gathers and who may open
// it. The first test plants settings and journal lines through the same location helpers the
// application has, then save_diagnostics collects them from the config and state folders. The
// others look at the file itself, partly through write_private_file, which takes ready text.
class DiagnosticsFileTest : public CoreTest {
protected:
    std::filesystem::path config = temp.home() / ".config";
    std::filesystem::path state = temp.home() / ".local" / "state";
    std::filesystem::path file = temp.home() / "诊断.txt";
};

TEST_F(DiagnosticsFileTest, GathersTheSettingsAndTheLogAndKeepsTheTokenOut)
{
    // The same token goes into the settings and into a log line, so one search of the report
    // covers both ways it could leak.
    const std::string token = "tvl_0a1b2c3d4e5f";
    const auto settings = desktop_file_locations(config).settings;
    std::filesystem::create_directories(settings.parent_path());
    write_file(settings,
               R"({"rememberConnection":true,"apiBaseUrl":"https://cloud.example.com","token":")" +
                   token + "\"}");
    std::vector<std::string> lines;
    // With the pasted line added there are 521 lines. The newest 500 are kept, so v0 to v20 drop
    // out and the log section opens with v21.
    for (int i = 0; i < 520; ++i) {
        lines.push_back("[2026-12-16T08:30:00.000Z] 配方同步完成: douyin -> v" + std::to_string(i));
    }
    lines.push_back("[2026-12-16T08:31:00.000Z] pasted " + token);
    ASSERT_THAT(append_journal_lines(journal_folder(state), lines), IsOk());

    ASSERT_THAT(save_diagnostics(file, config, state, "状态: 运行中"), IsOk());
    const std::string report = read_file(file);
    EXPECT_EQ(report.find(token), std::string::npos);
    EXPECT_NE(report.find("版本: 0.1.0\n"), std::string::npos);
    EXPECT_NE(report.find("\"apiBaseUrl\": \"https://cloud.example.com\""), std::string::npos);
    EXPECT_NE(report.find("\n== 状态 ==\n状态: 运行中\n"), std::string::npos);
    EXPECT_NE(report.find("\n== 运行日志（最新 500 行，早的在前）==\n"
                          "[2026-12-16T08:30:00.000Z] 配方同步完成: douyin -> v21\n"),
              std::string::npos);
    EXPECT_TRUE(report.ends_with("v519\n[2026-12-16T08:31:00.000Z] pasted ***\n"));
}

TEST_F(DiagnosticsFileTest, IsTheUsersAloneUnderAnyUmaskAndWhenReplacingAFile)
{
    // Under umask 0777 a newly created file gets no permission bits at all, so 0600 has to be set
    // explicitly and not left to creation. No settings or log are written first, and the save must
    // still succeed.
    for (const mode_t mask : {mode_t{0000}, mode_t{0022}, mode_t{0777}}) {
        SCOPED_TRACE(::testing::Message() << "umask " << std::oct << mask);
        std::filesystem::remove(file);
        ::umask(mask);
        ASSERT_THAT(save_diagnostics(file, config, state, "状态: 待启动"), IsOk());
        EXPECT_EQ(permission_bits(file), 0600U);
    }
    ::umask(0022);
    // The old file is far longer than the new text, so a missing truncation would show as trailing
    // letters. Its 0644 mode must not survive either.
    write_file(file, std::string(100'000, 'o'));
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    ASSERT_THAT(write_private_file(file, "new"), IsOk());
    EXPECT_EQ(permission_bits(file), 0600U);
    EXPECT_EQ(read_file(file), "new");
}

TEST_F(DiagnosticsFileTest, AFileThatCannotBeWrittenSaysWhy)
{
    // A folder at the target path makes the write fail. The error is the bare system text, with no
    // prefix of its own.
    std::filesystem::create_directories(file);
    EXPECT_THAT(write_private_file(file, "x"),
                testing::IsErrorWith(std::string("Is a directory (os error 21)")));
}

} // namespace
} // namespace tavrelle
