/*
 * Checks the answers the page server gives for a path: content type, body and, for the document
 * alone, a security policy. The resources are compressed here and put in a small table, from which
 * serve_page looks up the path, inflates the data and, for the document, writes one nonce into
 * both body and policy. The tests pass a fixed nonce where they compare whole bodies and leave it
 * out to see a new one made.
 */
#include "app/hosting/page_server.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/hosting/csp.hpp"
#include "tests/app/hosting/deflated.hpp"

namespace tavrelle {
namespace {

using testing::deflated;

const std::string document =
    R"(<style nonce="__TAVRELLE_STYLE_NONCE__">b{}</style><script src="/m.js"></script>)";
// The module holds the placeholder too, which shows that it is not replaced outside the document.
const std::string module = "console.log('__TAVRELLE_STYLE_NONCE__');";
// Constants at namespace scope are initialised from top to bottom, so the texts must stay above
// their compressed data, and both above the table.
const std::vector<unsigned char> document_data = deflated(document);
const std::vector<unsigned char> module_data = deflated(module);
const std::array<PageResource, 2> table{{
    {"/index.html", "text/html", document_data, document.size()},
    {"/m.js", "text/javascript", module_data, module.size()},
}};

constexpr std::string_view nonce = "bm9uY2Utb2YtdGhpcy1sb2Fk";

TEST(PageServer, AnswersEachPathWithItsFileTypeAndPolicy)
{
    const std::string served_document =
        R"(<style nonce="bm9uY2Utb2YtdGhpcy1sb2Fk">b{}</style><script src="/m.js"></script>)";
    const std::string policy = policy_with_style_nonce(page_policy, nonce);
    struct Case {
        std::string_view path;
        std::string_view content_type;
        std::string body;
        bool has_policy;
    };
    // An unknown path and "/" get the document itself, with its policy, rather than an error.
    const std::array<Case, 4> cases{{
        {"/index.html", "text/html; charset=utf-8", served_document, true},
        {"/nowhere", "text/html; charset=utf-8", served_document, true},
        {"/", "text/html; charset=utf-8", served_document, true},
        // The module is served as stored: only the document gets the nonce.
        {"/m.js", "text/javascript; charset=utf-8", module, false},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        const auto response = serve_page(table, page_policy, row.path, nonce);
        ASSERT_TRUE(response.has_value()) << response.error();
        EXPECT_EQ(response->content_type, row.content_type);
        EXPECT_EQ(response->body, row.body);
        if (row.has_policy) {
            EXPECT_EQ(response->content_security_policy, policy);
        } else {
            EXPECT_FALSE(response->content_security_policy.has_value());
        }
    }
}

TEST(PageServer, EveryLoadOfTheDocumentGetsItsOwnNonceInBodyAndPolicy)
{
    const auto first = serve_page(table, page_policy, "/index.html");
    const auto second = serve_page(table, page_policy, "/index.html");
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_NE(first->body, second->body);
    for (const auto* response : {&*first, &*second}) {
        // The 7 skips nonce=" itself, so start is the first character of the value.
        const std::size_t start = response->body.find("nonce=\"") + 7;
        const std::string used =
            response->body.substr(start, response->body.find('"', start) - start);
        SCOPED_TRACE(used);
        // 16 bytes in base64: five groups of three give 20 characters, and the last byte, padded,
        // gives 4 more.
        EXPECT_EQ(used.size(), 24U);
        // Once a policy names a nonce, browsers disregard 'unsafe-inline', so an inline style
        // whose nonce differs from the policy's would be blocked.
        EXPECT_EQ(response->content_security_policy, policy_with_style_nonce(page_policy, used));
        EXPECT_EQ(response->body.find(style_nonce_placeholder), std::string::npos);
    }
}

TEST(PageServer, DamagedOrMissingDocumentIsAnError)
{
    // An unknown path falls back to the document, which this table lacks.
    const std::array<PageResource, 1> only_module{table[1]};
    const auto missing = serve_page(only_module, page_policy, "/nowhere", nonce);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "the application holds no page document");

    // The data is a valid stream but holds the module's text, so its length does not match the
    // size recorded for the document.
    const std::array<PageResource, 1> damaged{
        PageResource{"/index.html", "text/html", module_data, document.size()}};
    const auto broken = serve_page(damaged, page_policy, "/index.html", nonce);
    ASSERT_FALSE(broken.has_value());
    EXPECT_TRUE(broken.error().starts_with("stored page file /index.html is damaged"));
}

} // namespace
} // namespace tavrelle
