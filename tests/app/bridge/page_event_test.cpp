// The script through which the shell hands the page a command: one CustomEvent on its window,
// the command a script string that no text can end early.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/bridge/page_event.hpp"
#include "app/names/names.hpp"

namespace tavrelle {
namespace {

using namespace std::string_view_literals;

TEST(PageEventScript, DispatchesTheCommandAsTheDetailOfOneEvent)
{
    struct Case {
        std::string_view command;
        std::string_view quoted;
    };
    const Case cases[] = {
        {page_command_network_back, "'network-back'"},
        {page_command_woke, "'woke'"},
        {"", "''"},
        {"it's", "'it\\'s'"},
        {"a\\'); alert(1); ('", "'a\\\\\\'); alert(1); (\\''"},
        {"line\nbreak\r\0end"sv, "'line\\x0abreak\\x0d\\x00end'"},
        {"\x1b\x7f", "'\\x1b\\x7f'"},
        {"同步 \u2028", "'同步 \u2028'"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.quoted);
        EXPECT_EQ(page_event_script(row.command),
                  "window.dispatchEvent(new CustomEvent('tavrelle-native', {detail: {command: " +
                      std::string(row.quoted) + "}}));");
    }
}

} // namespace
} // namespace tavrelle
