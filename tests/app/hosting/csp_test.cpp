/*
 * Pins the page's content security policy and the style nonce that ties an inline style to it. The
 * policy is compared as a whole string, so changing a directive, or just their order, fails here.
 * A nonce is made at random, added to style-src and put in place of the document's placeholder;
 * each of these steps is tested by itself.
 */
#include "app/hosting/csp.hpp"

#include <array>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/base64.hpp"

namespace tavrelle {
namespace {

TEST(PagePolicy, IsExactlyTheThreeDirectivesInOrder)
{
    EXPECT_EQ(page_policy,
              "default-src 'self'; "
              "connect-src 'self' http://localhost:* http://127.0.0.1:* https://*:*; "
              "style-src 'self' 'unsafe-inline'");
}

TEST(PagePolicy, AdmitsTheNonceInStyleSrc)
{
    // The characters +, / and = occur in base64 and must reach the policy unescaped.
    EXPECT_EQ(policy_with_style_nonce(page_policy, "abc+/=="),
              "default-src 'self'; "
              "connect-src 'self' http://localhost:* http://127.0.0.1:* https://*:*; "
              "style-src 'self' 'unsafe-inline' 'nonce-abc+/=='");
}

TEST(StyleNonce, Is128RandomBitsInBase64AndNeverRepeats)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto nonce = make_style_nonce();
        ASSERT_TRUE(nonce.has_value()) << nonce.error();
        const auto bytes = base64_decode(*nonce);
        ASSERT_TRUE(bytes.has_value()) << *nonce;
        // 128 bits are 16 bytes.
        EXPECT_EQ(bytes->size(), 16U) << *nonce;
        EXPECT_TRUE(seen.insert(*nonce).second) << "repeated nonce " << *nonce;
    }
}

TEST(StyleNonce, ReplacesEveryPlaceholderAndNothingElse)
{
    struct Case {
        std::string_view document;
        std::string_view expected;
    };
    // Two placeholders side by side are both replaced, while one that lacks its last underscore or
    // is in lower case is left as it is.
    constexpr std::array<Case, 5> cases{{
        {R"(<style nonce="__TAVRELLE_STYLE_NONCE__">a{}</style>)",
         R"(<style nonce="N0=">a{}</style>)"},
        {"no placeholder here", "no placeholder here"},
        {"__TAVRELLE_STYLE_NONCE____TAVRELLE_STYLE_NONCE__", "N0=N0="},
        {"__TAVRELLE_STYLE_NONCE_ and __tavrelle_style_nonce__",
         "__TAVRELLE_STYLE_NONCE_ and __tavrelle_style_nonce__"},
        {"", ""},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.document);
        EXPECT_EQ(substitute_style_nonce(row.document, "N0="), row.expected);
    }
}

} // namespace
} // namespace tavrelle
