// The page's modules run as they are written (no build step), so they spell the bridge object's
// name themselves; this holds that spelling to the name the bridge script defines.
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/bridge/bridge_script.hpp"
#include "app/bridge/page_event.hpp"
#include "app/names/names.hpp"
#include "tests/app/hosting/page_sources.hpp"
#include "tests/support/test_files.hpp"

namespace tavrelle {
namespace {

TEST(PageNames, ThePageLooksUpTheBridgeObjectTheBridgeScriptDefines)
{
    const std::string quoted = "'" + std::string(bridge_object_name) + "'";
    const std::string declaration = "const BRIDGE_OBJECT_NAME = " + quoted + ";";
    const auto modules = testing::page_module_sources();
    ASSERT_FALSE(modules.empty());

    // Declared in one module and spelled out nowhere else, so that the declaration is all there
    // is to keep in step.
    std::vector<std::string> declaring;
    for (const auto& [file, page] : modules) {
        SCOPED_TRACE(file);
        const std::size_t declared = page.find(declaration);
        const std::size_t first = page.find(bridge_object_name);
        if (declared == std::string::npos) {
            EXPECT_EQ(first, std::string::npos) << "spelled out outside its declaration";
            continue;
        }
        declaring.push_back(file);
        EXPECT_EQ(first, declared + declaration.find(quoted) + 1);
        EXPECT_EQ(page.find(bridge_object_name, first + 1), std::string::npos);
    }
    EXPECT_EQ(declaring.size(), 1U) << "no page module, or more than one, declares " << declaration;

    EXPECT_NE(bridge_script().find("Object.defineProperty(window, " + quoted + ","),
              std::string_view::npos);
}

TEST(PageNames, ThePageReadsTheRestartFragmentAndReasonsTheShellWrites)
{
    const std::string fragment = "/^#" + std::string(page_restart_fragment) + "=([a-z]+)$/";
    // The module that reads the fragment also names the reasons.
    std::string page;
    for (const auto& [file, text] : testing::page_module_sources()) {
        if (text.find(fragment) != std::string::npos) {
            page = text;
        }
    }
    ASSERT_NE(page, "") << "no page module reads the fragment " << fragment;
    for (const std::string_view reason :
         {page_restart_reason_crashed, page_restart_reason_memory}) {
        SCOPED_TRACE(reason);
        EXPECT_NE(page.find("\n  " + std::string(reason) + ": '页面已重新启动："),
                  std::string::npos);
    }
}

TEST(PageNames, ThePageListensForTheEventAndTheCommandsTheShellSends)
{
    const std::string declaration =
        "export const NATIVE_EVENT = '" + std::string(page_command_event) + "';";
    std::string page;
    for (const auto& [file, text] : testing::page_module_sources()) {
        if (text.find(declaration) != std::string::npos) {
            page = text;
        }
    }
    ASSERT_NE(page, "") << "no page module declares " << declaration;
    // The same module names each command as a key of its table, quoted where a key needs it.
    for (const std::string_view command : {page_command_network_back, page_command_woke}) {
        SCOPED_TRACE(command);
        const std::string name(command);
        EXPECT_TRUE(page.find("\n  '" + name + "': '") != std::string::npos ||
                    page.find("\n  " + name + ": '") != std::string::npos);
    }
}

// The tray's commands reach the panel, which clicks the button each names, on the event the other
// test checks the name of.
TEST(PageNames, ThePanelRunsTheTraysCommandsAsItsButtons)
{
    const std::string page = testing::page_module_sources().at("panel.js");
    const std::string event = "'" + std::string(page_command_event) + "'";
    EXPECT_NE(page.find("addEventListener?.(NATIVE_EVENT,"), std::string::npos);
    for (const PageCommand command :
         {PageCommand::SyncNow, PageCommand::StartDaemon, PageCommand::StopDaemon}) {
        const std::string name(page_command_name(command));
        SCOPED_TRACE(name);
        const std::string script = page_event_script(command);
        EXPECT_NE(
            script.find("new CustomEvent(" + event + ", {detail: {command: '" + name + "'}})"),
            std::string::npos)
            << script;
        // The page's table of commands, each to the button it clicks.
        EXPECT_NE(page.find(" " + name + ": elements."), std::string::npos);
    }
}

} // namespace
} // namespace tavrelle
