/*
 * Checks os_release_pretty_name() on literal os-release texts and this_system() on the machine
 * that runs the tests. The parser takes the text itself, so quoting, escapes and repeated keys are
 * covered without touching a real file.
 */
#include "app/diagnostics/system_facts.hpp"

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

TEST(SystemFacts, PrettyNameAsOsReleaseWritesIt)
{
    const struct {
        const char* os_release;
        const char* name;
    } cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"NAME=Fedora\nPRETTY_NAME='Fedora Linux 39 (Workstation Edition)'\n",
         "Fedora Linux 39 (Workstation Edition)"},
        {"PRETTY_NAME=Arch\r\n", "Arch"},
        {"PRETTY_NAME=\"say \\\"hi\\\" \\\\ \\$HOME\"", "say \"hi\" \\ $HOME"},
        {"# PRETTY_NAME=\"commented\"\nXPRETTY_NAME=x\n", ""},
        {"PRETTY_NAME=\"first\"\nPRETTY_NAME=\"second\"\n", "second"},
        {"", ""},
    };
    // The last PRETTY_NAME wins, and a text with none gives an empty string. A commented key or
    // one with a longer name, such as XPRETTY_NAME, does not count.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.os_release);
        EXPECT_EQ(os_release_pretty_name(row.os_release), row.name);
    }
}

// The test machine is a Linux system with an os-release file, as every supported one is.
TEST(SystemFacts, TheRunningSystemIsFound)
{
    const SystemFacts facts = this_system();
    EXPECT_FALSE(facts.os.empty());
    EXPECT_TRUE(facts.kernel.starts_with("Linux ")) << facts.kernel;
}

} // namespace
} // namespace tavrelle
