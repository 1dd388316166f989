// Formats whose named places a translation may put in any order.
#include "app/texts/filled.hpp"

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

TEST(FilledTexts, FormatsTakeTheirValuesByName)
{
    EXPECT_EQ(filled("{platform}：{reason}（{time}）",
                     {{"reason", "R"}, {"platform", "P"}, {"time", "T"}}),
              "P：R（T）");
    EXPECT_EQ(filled("{count} {other} {count", {{"count", "3"}}), "3 {other} {count");
    EXPECT_EQ(filled("{a}{a}", {{"a", "{a}"}}), "{a}{a}") << "values are not read again";
}

} // namespace
} // namespace tavrelle
