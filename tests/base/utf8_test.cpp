/*
 * Checks UTF-8 handling at three levels: decoding one step from the front of a byte string,
 * replacing ill-formed parts of a whole string, and turning a path into text. The replacement
 * table also drives the validity check, so both have to agree on what is ill-formed.
 */
#include <string_view>

#include <gtest/gtest.h>

#include "base/path_text.hpp"
#include "base/utf8.hpp"

namespace tavrelle {
namespace {

// The three bytes that encode U+FFFD, the replacement character.
constexpr std::string_view fffd = "\xEF\xBF\xBD";

TEST(Utf8, LossyReplacesEachMaximalIllFormedSubpart)
{
    struct Case {
        std::string_view bytes;
        std::string expected;
    };
    const std::string r(fffd);
    // The number of replacements matters, not just their presence. In the long mixed case E1 80,
    // E2, F0 91 92 and F1 BF are each a sequence cut short, which gives four replacements before
    // the 'A' (41). ED A0 80 gives three, since A0 can't follow ED and each byte then stands
    // alone.
    const Case cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"中文 ✓ 😀", "中文 ✓ 😀"},
        {"a\xC3", "a" + r},                  // truncated two-byte sequence
        {"\xE2\x82", r},                     // truncated three-byte sequence: one subpart
        {"\xC0\xAF", r + r},                 // overlong lead bytes are never valid
        {"\xED\xA0\x80", r + r + r},         // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r}, // above U+10FFFF
        {"\xF0\x80\x80", r + r + r},         // overlong four-byte form
        {"\x80x\xFF", r + "x" + r},          // stray continuation and invalid byte
        {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", r + r + r + r + "A"},
        {"\xF0\x9F\x98", r}, // emoji cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(lossy_utf8(c.bytes), c.expected);
        // Text is valid exactly when the lossy conversion leaves it unchanged, so the table needs
        // no column for it.
        EXPECT_EQ(is_valid_utf8(c.bytes), c.expected == c.bytes);
    }
}

TEST(Utf8, DecodesScalarValues)
{
    struct Case {
        std::string_view bytes;
        char32_t scalar;
        std::size_t length;
    };
    // Covers each length from one to four bytes, up to U+10FFFF, the last scalar value.
    constexpr Case cases[] = {
        {"A", U'A', 1},
        {"\xC2\x85", U'\u0085', 2},
        {"\xE3\x80\x80", U'\u3000', 3},
        {"\xEF\xBB\xBF", U'\uFEFF', 3},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.scalar));
        const Utf8Step step = decode_utf8_step(c.bytes);
        EXPECT_TRUE(step.well_formed);
        EXPECT_EQ(step.scalar, c.scalar);
        EXPECT_EQ(step.length, c.length);
    }
}

TEST(PathText, ReplacesInvalidBytesOnly)
{
    EXPECT_EQ(path_text("/home/用户/ws"), "/home/用户/ws");
    // The valid bytes around the bad one must come through untouched.
    EXPECT_EQ(path_text("/home/\xFF/ws"), "/home/" + std::string(fffd) + "/ws");
}

} // namespace
} // namespace tavrelle
