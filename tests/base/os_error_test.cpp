/*
 * Checks that an errno value becomes its description, a blank and the number in parentheses.
 */
#include <cerrno>
#include <string_view>

#include <gtest/gtest.h>

#include "base/os_error.hpp"

namespace tavrelle {
namespace {

TEST(OsErrorText, DescriptionBlankAndNumber)
{
    struct Case {
        int err;
        std::string_view text;
    };
    // The numbers are Linux's; ELOOP, for one, is 40 there. An unknown value such as 123456 shows
    // up twice, in the description and in the parentheses.
    constexpr Case cases[] = {
        {ENOENT, "No such file or directory (os error 2)"},
        {EEXIST, "File exists (os error 17)"},
        {ENOTDIR, "Not a directory (os error 20)"},
        {EISDIR, "Is a directory (os error 21)"},
        {EFBIG, "File too large (os error 27)"},
        {ELOOP, "Too many levels of symbolic links (os error 40)"},
        {123456, "Unknown error 123456 (os error 123456)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(os_error_text(c.err), c.text);
    }
}

} // namespace
} // namespace tavrelle
