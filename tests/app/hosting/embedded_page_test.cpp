// The page compiled into the executable is the page in the source tree, stored the way the
// window and the page's own source expect.
#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "app/hosting/csp.hpp"
#include "app/hosting/resources.hpp"
#include "tests/support/test_files.hpp"
#include "tools/embed-page/page_rewrite.hpp"

namespace tavrelle {
namespace {

const std::filesystem::path page_dir = TAVRELLE_PAGE_DIR;

std::array<std::byte, 32> sha256(std::string_view text)
{
    std::array<std::byte, 32> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
           reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

TEST(EmbeddedPage, HoldsTheDocumentAndTheHashedModule)
{
    const auto resources = embedded_page_resources();
    ASSERT_EQ(resources.size(), 2U);
    EXPECT_EQ(resources[0].path, "/index.html");
    EXPECT_EQ(resources[0].mime_type, "text/html");
    // "/assets/index-" and eight characters of base64url, then ".js".
    const std::string_view module = resources[1].path;
    constexpr std::string_view prefix = "/assets/index-";
    constexpr std::string_view suffix = ".js";
    const auto base64url = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    };
    EXPECT_TRUE(module.size() == prefix.size() + 8 + suffix.size() && module.starts_with(prefix) &&
                module.ends_with(suffix) &&
                std::ranges::all_of(module.substr(prefix.size(), 8), base64url))
        << module;
    EXPECT_EQ(resources[1].mime_type, "text/javascript");
}

TEST(EmbeddedPage, ModuleIsThePageSourceUnderItsDigestName)
{
    const std::string source = testing::read_file(page_dir / "main.js");
    const PageResource& module = embedded_page_resources()[1];
    EXPECT_EQ(module.path, hashed_module_path(sha256(source)));
    EXPECT_EQ(inflate_resource(module).value(), source);
}

TEST(EmbeddedPage, DocumentIsThePageSourceLoadingTheStoredModule)
{
    const std::string source = testing::read_file(page_dir / "index.html");
    const auto resources = embedded_page_resources();
    const std::string document = inflate_resource(resources[0]).value();
    EXPECT_EQ(document, rewrite_module_source(source, resources[1].path).value());
    EXPECT_NE(document.find(std::string(R"(src=")") + std::string(resources[1].path) + "\""),
              std::string::npos);
    EXPECT_NE(document.find(R"(nonce=")" + std::string(style_nonce_placeholder) + "\""),
              std::string::npos)
        << "the inline style no longer carries the nonce placeholder";
}

} // namespace
} // namespace tavrelle
