/*
 * Checks the table of stored page files: finding an entry by path, naming its content type and
 * inflating its data. A lookup that matches no path falls back to the document, and only a table
 * without one yields null. Inflating checks the result against the size recorded in the entry, so
 * damaged data or a wrong size comes back as an error and not as text.
 */
#include "app/hosting/resources.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/hosting/deflated.hpp"

namespace tavrelle {
namespace {

using testing::deflated;

const std::string document = "<!doctype html><title>page</title>";
const std::string module = "export const answer = 42;\n";
const std::string stylesheet;
// The texts above must be initialised first, and these before the table, which is built from both.
const std::vector<unsigned char> document_data = deflated(document);
const std::vector<unsigned char> module_data = deflated(module);
const std::vector<unsigned char> stylesheet_data = deflated(stylesheet);

// The document is deliberately not first here, so the fallback has to find it by its path and not
// by its position.
const std::array<PageResource, 3> table{{
    {"/assets/index-AbCd_-12.js", "text/javascript", module_data, module.size()},
    {"/index.html", "text/html", document_data, document.size()},
    {"/assets/empty.css", "text/css", stylesheet_data, stylesheet.size()},
}};

TEST(PageResources, LooksUpStoredPathsAndAnswersTheDocumentForAnyOther)
{
    struct Case {
        std::string_view path;
        std::string_view served;
    };
    // Paths match exactly: another letter case, a trailing slash or a missing leading slash makes
    // a path unknown, and it gets the document.
    constexpr std::array<Case, 10> cases{{
        {"/index.html", "/index.html"},
        {"/assets/index-AbCd_-12.js", "/assets/index-AbCd_-12.js"},
        {"/assets/empty.css", "/assets/empty.css"},
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/nowhere", "/index.html"},
        {"/assets/index-AbCd_-12.JS", "/index.html"},
        {"/assets/index-AbCd_-12.js/", "/index.html"},
        {"index.html", "/index.html"},
        {"/main.js", "/index.html"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        const PageResource* found = find_page_resource(table, row.path);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->path, row.served);
    }
}

TEST(PageResources, WithoutADocumentUnknownPathsFindNothing)
{
    // The first entry alone, which is the script.
    const std::span<const PageResource> no_document(table.data(), 1);
    EXPECT_EQ(find_page_resource(no_document, "/nowhere"), nullptr);
    EXPECT_EQ(find_page_resource(no_document, "/index.html"), nullptr);
    // Comparing addresses shows that the lookup returns the table's own entry, not a copy.
    EXPECT_EQ(find_page_resource(no_document, table[0].path), &table[0]);
}

TEST(PageResources, ContentTypeCarriesUtf8Charset)
{
    EXPECT_EQ(content_type(table[0]), "text/javascript; charset=utf-8");
    EXPECT_EQ(content_type(table[1]), "text/html; charset=utf-8");
}

TEST(PageResources, InflatesToTheStoredText)
{
    for (const auto& resource : table) {
        SCOPED_TRACE(resource.path);
        const auto text = inflate_resource(resource);
        ASSERT_TRUE(text.has_value()) << text.error();
        // The recorded size is that of the text, not of the compressed data.
        EXPECT_EQ(text->size(), resource.size);
    }
    EXPECT_EQ(inflate_resource(table[0]).value(), module);
    EXPECT_EQ(inflate_resource(table[1]).value(), document);
}

TEST(PageResources, DamagedDataIsAnErrorNotGarbage)
{
    std::vector<unsigned char> flipped = document_data;
    // Flips four bits of the middle byte and keeps the length, so only the content is damaged.
    flipped[flipped.size() / 2] ^= 0x55U;
    // A zlib stream ends in a 4-byte checksum, so cutting 6 bytes also takes the last 2 of the
    // compressed data.
    std::vector<unsigned char> cut(document_data.begin(), document_data.end() - 6);
    struct Case {
        std::string_view what;
        PageResource resource;
    };
    // In the last two rows the data is intact and only the recorded size is wrong, by one byte
    // either way.
    const std::array<Case, 4> cases{{
        {"flipped bits", {"/index.html", "text/html", flipped, document.size()}},
        {"truncated", {"/index.html", "text/html", cut, document.size()}},
        {"longer than stored", {"/index.html", "text/html", document_data, document.size() + 1}},
        {"shorter than stored", {"/index.html", "text/html", document_data, document.size() - 1}},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const auto text = inflate_resource(row.resource);
        ASSERT_FALSE(text.has_value());
        EXPECT_TRUE(text.error().starts_with("stored page file /index.html is damaged"))
            << text.error();
    }
}

} // namespace
} // namespace tavrelle
