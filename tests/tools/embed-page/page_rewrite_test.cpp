/*
 * Checks the two text steps that tie a page to its stored module: building a path from a name and
 * a digest, and putting such a path into the page's HTML. The path takes its suffix from the start
 * of the digest, so equal content gives an equal suffix whatever the name. The rewrite looks for
 * one exact piece of text, src="./main.js", and returns either the changed page or an error
 * message. The tests share no state and can run in any order.
 */
#include "tools/embed-page/page_rewrite.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include <gtest/gtest.h>

#include "tools/embed-page/digest.hpp"

namespace tavrelle {
namespace {

// Six digest bytes are 48 bits, which make exactly eight characters of six bits each, so no
// padding is needed.
TEST(PageRewrite, ModulePathCarriesEightUrlSafeCharactersOfTheDigest)
{
    // Expected names computed independently (Python: urlsafe_b64encode(sha256(x)[:6])).
    EXPECT_EQ(hashed_module_path("index", sha256("")), "/assets/index-47DEQpj8.js");
    EXPECT_EQ(hashed_module_path("index", sha256("abc")), "/assets/index-ungWv48B.js");
    // The digest is the one used just above, so only the stem differs, and its underscore is kept
    // as it is.
    EXPECT_EQ(hashed_module_path("status_board", sha256("abc")),
              "/assets/status_board-ungWv48B.js");
}

TEST(PageRewrite, ModulePathUsesOnlyUrlSafeCharacters)
{
    // Digest bytes 0xFB 0xFF 0xBF encode to "+/+/" in standard base64.
    std::array<std::byte, 32> digest{};
    // The second group of three bytes stays 0xFF throughout and gives "____".
    digest.fill(std::byte{0xFF});
    digest[0] = std::byte{0xFB};
    digest[2] = std::byte{0xBF};
    // The first three bytes split into the values 62, 63, 62, 63, written "-_-_" in the URL-safe
    // alphabet. The first hyphen after "index" is the separator and the second belongs to the
    // digest.
    EXPECT_EQ(hashed_module_path("index", digest), "/assets/index--_-_____.js");
}

// The match is on text and not on HTML structure: the attribute is replaced inside a tag, standing
// alone, or in a paragraph.
TEST(PageRewrite, PointsTheOneModuleAttributeAtTheStoredPath)
{
    struct Case {
        std::string_view html;
        std::string_view expected;
    };
    constexpr std::array<Case, 3> cases{{
        {R"(<script type="module" src="./main.js"></script>)",
         R"(<script type="module" src="/assets/index-X.js"></script>)"},
        {R"(src="./main.js")", R"(src="/assets/index-X.js")"},
        {"<p>src=\"./main.js\" in text</p>", "<p>src=\"/assets/index-X.js\" in text</p>"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.html);
        const auto rewritten = rewrite_module_source(row.html, "/assets/index-X.js");
        ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
        EXPECT_EQ(*rewritten, row.expected);
    }
}

// No match and several matches are both errors with messages of their own, so a page is never left
// half rewritten.
TEST(PageRewrite, RefusesAPageThatDoesNotNameItsModuleExactlyOnce)
{
    struct Case {
        std::string_view html;
        std::string_view error;
    };
    constexpr std::string_view missing =
        R"(the page does not load its module with src="./main.js")";
    constexpr std::string_view twice =
        R"(the page names its module with src="./main.js" more than once)";
    // Single quotes, a missing "./" and spaces around the equals sign each count as no match. Two
    // copies count as two even with nothing between them.
    constexpr std::array<Case, 6> cases{{
        {"", missing},
        {R"(<script type="module" src='./main.js'></script>)", missing},
        {R"(<script type="module" src="main.js"></script>)", missing},
        {R"(<script type="module" src = "./main.js"></script>)", missing},
        {R"(src="./main.js" src="./main.js")", twice},
        {R"(src="./main.js"src="./main.js")", twice},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.html);
        const auto rewritten = rewrite_module_source(row.html, "/assets/index-X.js");
        ASSERT_FALSE(rewritten.has_value());
        EXPECT_EQ(rewritten.error(), row.error);
    }
}

} // namespace
} // namespace tavrelle
