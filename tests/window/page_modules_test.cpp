// The page's modules as the window serves them: each one under its stored path on the page's own
// origin, importable by that path with the imports inside it resolved. A module's source name is
// no stored path: it answers with the document, which the page will not run as a module.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/window/harness.hpp"

namespace tavrelle::testing {
namespace {

using nlohmann::json;

class PageModulesTest : public WindowTest {};

TEST_F(PageModulesTest, TheStatusBoardImportsByItsStoredPathAndFillsTheCard)
{
    const std::string path = window().stored_module_path("status_board");
    ASSERT_NE(path, "") << "no stored status board module";
    // Dumped as JSON, the path becomes a quoted script literal, and this prefix leaves `module`
    // defined for the script that follows.
    const std::string import = "const module = await import(" + json(path).dump() + ");";
    // Date counts months from 0, so (2027, 0, 2) is 2 January and month 11 is December. The dates
    // are built from local parts and read back as local text, so the expected strings do not
    // depend on the machine's time zone. The tag in the failure reason shows whether it goes in as
    // text: textContent then gives it back whole and no b element appears.
    const auto board = window().eval_json(import + R"(
        const board = new module.PlatformBoard(document);
        board.update('douyin', { ok: true, version: '1.4.0' }, new Date(2027, 0, 2, 3, 4, 5));
        board.update('bilibili', { ok: false, reason: '<b>HTTP 401</b>' }, new Date(2027, 0, 2, 3, 4, 6));
        const cells = (platform) => ['version', 'synced', 'failure'].map(
            (column) => document.getElementById(`platform-${platform}-${column}`).textContent);
        return {
          exports: Object.keys(module).sort(),
          douyin: cells('douyin'),
          bilibili: cells('bilibili'),
          health: document.getElementById('platform-health').textContent,
          markup: document.querySelectorAll('.platforms b').length,
          time: module.localTimeText(new Date(2027, 11, 31, 23, 59, 58)),
        };)");
    ASSERT_TRUE(board.has_value()) << board.error();
    // A cell with nothing to show holds a dash: douyin has no failure, bilibili neither version
    // nor sync time. The health line names only the failing platform.
    EXPECT_EQ(*board, json::parse(R"({
        "exports": ["PLATFORM_NAMES", "PlatformBoard", "healthText", "localTimeText"],
        "douyin": ["v1.4.0", "2027-01-02 03:04:05", "—"],
        "bilibili": ["—", "—", "<b>HTTP 401</b>（2027-01-02 03:04:06）"],
        "health": "1 个平台同步失败：哔哩哔哩（自 2027-01-02 03:04:06 起）",
        "markup": 0,
        "time": "2027-12-31 23:59:58"
    })"));
}

TEST_F(PageModulesTest, EveryStoredModuleImportsFromThePageOrigin)
{
    json paths = json::array();
    for (const PageResource& resource : window().config().page_resources) {
        if (resource.mime_type == "text/javascript") {
            paths.push_back(std::string(resource.path));
        }
    }
    // An empty list would leave `failed` empty as well and pass without importing anything.
    ASSERT_GT(paths.size(), 1U);
    // Each rejection is caught and noted with its path, so one broken module does not keep the
    // rest from being tried.
    const auto imported = window().eval_json("const paths = " + paths.dump() + R"(;
        const failed = [];
        for (const path of paths) {
          await import(path).catch((error) => failed.push(`${path}: ${error}`));
        }
        return { origin: location.origin, failed };)");
    ASSERT_TRUE(imported.has_value()) << imported.error();
    EXPECT_EQ(imported->at("origin"), window().config().page_origin);
    EXPECT_EQ(imported->at("failed"), json::array());
}

TEST_F(PageModulesTest, ASourceNameAnswersWithTheDocumentAndDoesNotImport)
{
    // The rejected import becomes false here; left to throw, it would end the script without a
    // value to compare.
    const auto answer = window().eval_json(R"(
        const response = await fetch('/assets/status_board.js');
        const type = response.headers.get('Content-Type');
        const imported = await import('/assets/status_board.js').then(() => true, () => false);
        return [type, imported];)");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, json::parse(R"(["text/html; charset=utf-8", false])"));
}

} // namespace
} // namespace tavrelle::testing
