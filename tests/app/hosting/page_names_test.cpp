// The page script runs as it is written (no build step), so it spells the bridge object's name
// itself; this holds that spelling to the name the bridge script defines.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/bridge/bridge_script.hpp"
#include "app/bridge/page_event.hpp"
#include "app/names/names.hpp"
#include "tests/support/test_files.hpp"

namespace tavrelle {
namespace {

const std::filesystem::path page_dir = TAVRELLE_PAGE_DIR;

TEST(PageNames, ThePageLooksUpTheBridgeObjectTheBridgeScriptDefines)
{
    const std::string quoted = "'" + std::string(bridge_object_name) + "'";
    const std::string declaration = "const BRIDGE_OBJECT_NAME = " + quoted + ";";
    const std::string page = testing::read_file(page_dir / "main.js");

    const std::size_t declared = page.find(declaration);
    ASSERT_NE(declared, std::string::npos) << "page/main.js does not declare " << declaration;
    // Spelled out nowhere else, so that the declaration is all there is to keep in step.
    const std::size_t first = page.find(bridge_object_name);
    EXPECT_EQ(first, declared + declaration.find(quoted) + 1);
    EXPECT_EQ(page.find(bridge_object_name, first + 1), std::string::npos);

    EXPECT_NE(bridge_script().find("Object.defineProperty(window, " + quoted + ","),
              std::string_view::npos);
}

TEST(PageNames, ThePageReadsTheRestartFragmentAndReasonsTheShellWrites)
{
    const std::string page = testing::read_file(page_dir / "main.js");
    EXPECT_NE(page.find("/^#" + std::string(page_restart_fragment) + "=([a-z]+)$/"),
              std::string::npos);
    for (const std::string_view reason : {page_restart_reason_crashed, page_restart_reason_memory}) {
        SCOPED_TRACE(reason);
        EXPECT_NE(page.find("\n  " + std::string(reason) + ": '页面已重新启动："), std::string::npos);
    }
}

TEST(PageNames, ThePageListensForTheEventAndCommandsTheShellSends)
{
    const std::string page = testing::read_file(page_dir / "main.js");
    const std::string event = "'" + std::string(page_command_event) + "'";
    EXPECT_NE(page.find("addEventListener?.(" + event + ","), std::string::npos);
    for (const PageCommand command :
         {PageCommand::SyncNow, PageCommand::StartDaemon, PageCommand::StopDaemon}) {
        const std::string name(page_command_name(command));
        SCOPED_TRACE(name);
        const std::string script = page_event_script(command);
        EXPECT_NE(script.find("new CustomEvent(" + event + ", {detail: {command: '" + name + "'}})"),
                  std::string::npos)
            << script;
        // The page's table of commands, each to the button it clicks.
        EXPECT_NE(page.find(" " + name + ": elements."), std::string::npos);
    }
}

} // namespace
} // namespace tavrelle
