/*
 * Checks how free text becomes a single path component: outer white space is trimmed, characters
 * outside the kept set turn into underscores and the result is cut to a maximum length. Text with
 * nothing left after trimming is refused with a message instead.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "commands/account_key.hpp"

namespace tavrelle {
namespace {

TEST(SanitizeAccountKey, MapsToOneSafeComponent)
{
    struct Case {
        std::string text;
        std::string key;
    };
    // One hundred letters, cut to 96: all 50 of 'a' and the first 46 of 'B'.
    const std::string hundred_letters = std::string(50, 'a') + std::string(50, 'B');
    // Mapping goes by character, not byte: the two Chinese characters and the blank before "A"
    // give three underscores. The cut counts the mapped characters, so 95 letters and an emoji
    // make exactly 96 and the "zz" is dropped. Case is kept, so "Shop" and "shop" stay different
    // keys.
    const Case cases[] = {
        {"  Shop-01  ", "Shop-01"},
        {"a.b/c", "a_b_c"},
        {"店铺 A", "___A"},
        {"_recipes", "_recipes"},
        {"..", "__"},
        {"Shop", "Shop"},
        {"shop", "shop"},
        {"a\\b:c", "a_b_c"},
        {"a\tb c", "a_b_c"}, // white space inside is mapped, not trimmed
        {std::string("a\0b", 3), "a_b"},
        {"\x01\x1F\x7F", "___"},
        {"😀", "_"}, // one scalar value, one underscore
        {"é", "_"},
        {"\u3000key\u00A0", "key"},
        {"\u2028\u1680x\u205F\u202F\u0085", "x"},
        {"\u2000\u200Ax\u2029", "x"},
        {"\u200Bx\uFEFF", "_x_"}, // not White_Space, so not trimmed
        {"\xFF"
         "a\xE2\x82",
         "_a_"}, // each ill-formed subpart is one character
        {hundred_letters, hundred_letters.substr(0, 96)},
        {std::string(95, 'k') + "😀zz", std::string(95, 'k') + "_"},
        {std::string(200, ' ') + "x" + std::string(200, ' '), "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        const auto key = sanitize_account_key(c.text);
        ASSERT_TRUE(key.has_value()) << key.error();
        EXPECT_EQ(*key, c.key);
    }
}

TEST(SanitizeAccountKey, BlankTextIsRefused)
{
    // The last entry is made of white space outside ASCII, which counts as blank too.
    const std::string_view cases[] = {"", " ", "\t  ", "\n\r\v\f", "\u3000\u00A0\u2029\u0085"};
    for (const std::string_view text : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        const auto key = sanitize_account_key(text);
        ASSERT_FALSE(key.has_value());
        EXPECT_EQ(key.error(), "accountKey 不能为空");
    }
}

} // namespace
} // namespace tavrelle
