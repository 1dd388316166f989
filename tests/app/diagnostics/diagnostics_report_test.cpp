// The diagnostics support receives: every part there, the newest log lines, and no secret.
#include "app/diagnostics/diagnostics_report.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

// Builds reports in memory from a filled-in DiagnosticsFacts and searches the resulting text, with
// no files involved. Tests start from the same facts, swap the part they are about, and pass them
// to diagnostics_report. This token is planted in the settings and the log, so finding it anywhere
// in a report means a leak.
const char* const token = "tvl_9f8e7d6c5b4a";

// Makes 602 log lines, the last two carrying the token, and hides it in the settings under a plain
// key and inside a nested array. The secrets list stays empty, so the report has to find the token
// without being told of it. The empty session_type must come out as 未知.
DiagnosticsFacts facts_with_a_token()
{
    std::vector<std::string> lines;
    for (int i = 0; i < 600; ++i) {
        lines.push_back("[2026-12-16T08:30:00.000Z] line " + std::to_string(i));
    }
    lines.push_back(std::string("[2026-12-16T08:31:00.000Z] sent ") + token + " by mistake");
    lines.push_back(std::string("[2026-12-16T08:32:00.000Z] Authorization: Bearer ") + token);
    return {
        .version = "0.1.0",
        .made_at_ms = 1'797'000'000'123,
        .system = {.os = "Debian GNU/Linux 12 (bookworm)",
                   .kernel = "Linux 6.1.0-18-amd64 x86_64",
                   .desktop = "GNOME",
                   .session_type = ""},
        .settings = std::optional<std::string>(
            std::string(R"({"rememberConnection":true,"apiBaseUrl":"https://cloud.example.com",)") +
            R"("tokenKept":true,"token":")" + token + R"(","nested":{"apiSecret":["x-)" + token +
            R"("]}})"),
        .status = "状态: 运行中\n1 个平台同步失败：抖音（自 2026-12-16 16:30:00 起）",
        .log_lines = lines,
        .secrets = {},
    };
}

TEST(DiagnosticsReport, HoldsEveryPartAndNoToken)
{
    const std::string report = diagnostics_report(facts_with_a_token());
    EXPECT_EQ(report.find(token), std::string::npos) << report.substr(0, 2000);
    for (const char* part : {
             "澜岫 Tavrelle 桌面助手 诊断信息\n生成时间: 2026-12-11T14:40:00.123Z\n版本: 0.1.0\n",
             "\n== 系统 ==\n操作系统: Debian GNU/Linux 12 (bookworm)\n"
             "内核: Linux 6.1.0-18-amd64 x86_64\n桌面: GNOME\n会话类型: 未知\n",
             "\"apiBaseUrl\": \"https://cloud.example.com\"",
             "\"tokenKept\": true",
             "\n== 状态 ==\n状态: 运行中\n1 个平台同步失败：抖音（自 2026-12-16 16:30:00 起）\n",
             "\n== 运行日志（最新 500 行，早的在前）==\n[2026-12-16T08:30:00.000Z] line 102\n",
             "line 599\n[2026-12-16T08:31:00.000Z] sent *** by mistake\n"
             "[2026-12-16T08:32:00.000Z] Authorization: Bearer ***\n",
         }) {
        EXPECT_NE(report.find(part), std::string::npos) << part << "\n---\n"
                                                        << report.substr(0, 900);
    }
    EXPECT_EQ(report.find("line 101\n"), std::string::npos) << "only the newest 500 lines";
    // Secret-bearing keys vanish with their values, while tokenKept, a mere flag, is expected to
    // stay.
    EXPECT_EQ(report.find("\"token\""), std::string::npos);
    EXPECT_EQ(report.find("apiSecret"), std::string::npos);
    EXPECT_TRUE(report.ends_with("Bearer ***\n"));
}

TEST(DiagnosticsReport, SecretsItIsGivenAreBlottedAnywhere)
{
    auto facts = facts_with_a_token();
    // Without settings, the word below can be known as a secret only from the secrets list, and
    // nothing in its form marks it as a token.
    facts.settings = std::nullopt;
    facts.status = "状态: kept-elsewhere";
    facts.secrets = {"kept-elsewhere"};
    const std::string report = diagnostics_report(facts);
    EXPECT_EQ(report.find("kept-elsewhere"), std::string::npos);
    EXPECT_NE(report.find("\n== 状态 ==\n状态: ***\n"), std::string::npos);
}

TEST(DiagnosticsReport, SettingsItCannotVouchForStayOut)
{
    const struct {
        const char* name;
        // An error and an empty optional are different cases: the first prints the reason, the
        // second says no connection is remembered.
        std::expected<std::optional<std::string>, std::string> settings;
        const char* shown;
    } cases[] = {
        {"none", std::nullopt, "\n== 设置 ==\n无（没有记住的连接）\n"},
        {"unreadable", std::unexpected(std::string("读取设置失败: Is a directory (os error 21)")),
         "\n== 设置 ==\n无法读取设置: 读取设置失败: Is a directory (os error 21)\n"},
        {"not JSON", std::optional<std::string>(R"({"token": "half-writ)"),
         "\n== 设置 ==\n（设置不是 JSON 对象，未写入）\n"},
        {"not an object", std::optional<std::string>(R"(["half-writ"])"),
         "\n== 设置 ==\n（设置不是 JSON 对象，未写入）\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto facts = facts_with_a_token();
        facts.settings = row.settings;
        const std::string report = diagnostics_report(facts);
        EXPECT_NE(report.find(row.shown), std::string::npos) << report.substr(0, 800);
        // Text that does not parse as an object cannot be filtered by key, so a note replaces it
        // and none of its content is quoted.
        EXPECT_EQ(report.find("half-writ"), std::string::npos);
    }
}

TEST(DiagnosticsReport, AnEmptyLogAndASilentPageSaySo)
{
    auto facts = facts_with_a_token();
    // The heading counts the lines really shown, so it says 0 here and 500 for the full log. An
    // empty status becomes a note that the page did not answer.
    facts.log_lines.clear();
    facts.status.clear();
    const std::string report = diagnostics_report(facts);
    EXPECT_NE(report.find("\n== 状态 ==\n（页面没有答复）\n"), std::string::npos);
    EXPECT_TRUE(report.ends_with("\n== 运行日志（最新 0 行，早的在前）==\n")) << report;
}

TEST(DiagnosticsReport, TheOfferedFileNameCarriesTheUtcTime)
{
    // The time is cut to whole seconds and loses its punctuation: 14:40:00.123 becomes 144000,
    // which leaves no colons in the file name.
    EXPECT_EQ(diagnostics_file_name(1'797'000'000'123),
              "tavrelle-diagnostics-20261211T144000Z.txt");
}

} // namespace
} // namespace tavrelle
