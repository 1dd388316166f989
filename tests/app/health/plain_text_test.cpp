// Texts from the cloud made safe to keep and show: no control or invisible characters, no
// markup a notification server or panel would read, valid UTF-8, a bounded length.
#include "app/health/plain_text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

TEST(PlainText, KeepsWhatReadsAndDropsWhatHidesOrMarksUp)
{
    const struct {
        const char* name;
        std::string text;
        const char* kept;
    } cases[] = {
        {"plain", "HTTP 503", "HTTP 503"},
        {"Chinese", "云端答复未成功", "云端答复未成功"},
        {"line breaks and tabs become one blank", "Load\r\n\tfailed\n", "Load failed"},
        {"runs of blanks, ideographic and no-break ones too", "  a \u3000\u00a0 b  ", "a b"},
        {"C0, DEL and C1 controls go", std::string("a\x01\x1b[31mb\x7f") + "\u0085c", "a[31mbc"},
        {"a right-to-left override cannot turn the text around", "safe\u202Etxt.exe",
         "safetxt.exe"},
        {"zero-width and byte-order marks go", "\ufeffto\u200bken\u2060", "token"},
        {"markup shows as written", "<b>down</b> & out", "＜b＞down＜/b＞ ＆ out"},
        {"ill-formed UTF-8 becomes U+FFFD", "bad \xff\xfe byte", "bad \ufffd\ufffd byte"},
        {"nothing but controls", "\x01\x02\n", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(plain_text(row.text, 100), row.kept);
    }
}

TEST(PlainText, CutsLongTextsAtWholeCharactersWithAnEllipsis)
{
    const struct {
        const char* text;
        std::size_t limit;
        const char* kept;
    } cases[] = {
        {"abcdef", 6, "abcdef"}, {"abcdefg", 6, "abcde…"}, {"抖音小红书视频号", 4, "抖音小…"},
        {"ab cdefg", 4, "ab…"}, // no blank left before the ellipsis
        {"abc", 0, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        const std::string kept = plain_text(row.text, row.limit);
        EXPECT_EQ(kept, row.kept);
        EXPECT_LE(character_count(kept), row.limit);
    }
}

} // namespace
} // namespace tavrelle
