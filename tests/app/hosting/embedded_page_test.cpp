// The page compiled into the executable is the page in the source tree, stored the way the
// window and the page's own source expect: the document, then every module under a name that
// carries its digest, each importing the others by their stored names.
#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/hosting/csp.hpp"
#include "app/hosting/resources.hpp"
#include "tests/app/hosting/page_sources.hpp"
#include "tests/support/test_files.hpp"
#include "tools/embed-page/digest.hpp"
#include "tools/embed-page/page_rewrite.hpp"

namespace tavrelle {
namespace {

const std::filesystem::path page_dir = TAVRELLE_PAGE_DIR;

// "/assets/NAME-" and eight characters of base64url, then ".js": NAME, or "" for another path.
std::string_view stored_name(std::string_view path)
{
    constexpr std::string_view prefix = "/assets/";
    constexpr std::string_view suffix = ".js";
    constexpr std::size_t hash = 1 + 8; // "-" and the digest's characters
    const auto base64url = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '-';
    };
    if (path.size() <= prefix.size() + hash + suffix.size() || !path.starts_with(prefix) ||
        !path.ends_with(suffix)) {
        return {};
    }
    const std::string_view name =
        path.substr(prefix.size(), path.size() - prefix.size() - hash - suffix.size());
    const std::string_view digest = path.substr(prefix.size() + name.size());
    if (digest.front() != '-' || !std::ranges::all_of(digest.substr(1, 8), base64url)) {
        return {};
    }
    return name;
}

// The file of the page source a stored module was made from; the entry is stored as "index".
std::string source_file(std::string_view path)
{
    const std::string_view name = stored_name(path);
    return name == "index" ? std::string("main.js") : std::string(name) + ".js";
}

TEST(EmbeddedPage, HoldsTheDocumentThenTheEntryThenEveryModuleUnderADigestName)
{
    const auto resources = embedded_page_resources();
    const auto sources = testing::page_module_sources();
    ASSERT_EQ(resources.size(), 1 + sources.size());
    EXPECT_EQ(resources[0].path, "/index.html");
    EXPECT_EQ(resources[0].mime_type, "text/html");
    EXPECT_EQ(stored_name(resources[1].path), "index") << resources[1].path;
    std::set<std::string> stored_files;
    for (const PageResource& module : resources.subspan(1)) {
        SCOPED_TRACE(module.path);
        EXPECT_NE(stored_name(module.path), "");
        EXPECT_EQ(module.mime_type, "text/javascript");
        stored_files.insert(source_file(module.path));
    }
    std::set<std::string> source_files;
    for (const auto& [file, text] : sources) {
        source_files.insert(file);
    }
    EXPECT_EQ(stored_files, source_files)
        << "app/hosting/CMakeLists.txt's page_modules and page/ differ";
}

TEST(EmbeddedPage, ModulesAreThePageSourceUnderTheirDigestNamesImportingTheStoredModules)
{
    const auto resources = embedded_page_resources().subspan(1);
    const auto sources = testing::page_module_sources();
    for (const PageResource& module : resources) {
        SCOPED_TRACE(module.path);
        const std::string text = inflate_resource(module).value();
        EXPECT_EQ(module.path, hashed_module_path(stored_name(module.path), sha256(text)));
        EXPECT_EQ(text.find("'./"), std::string::npos) << "an import left as in the source";
        EXPECT_EQ(text.find("\"./"), std::string::npos) << "an import left as in the source";
        // Pointed back at the files they were stored from, the imports read as in the source.
        std::string as_source = text;
        for (const PageResource& imported : resources) {
            const std::string relative = "./" + source_file(imported.path);
            for (std::size_t at = as_source.find(imported.path); at != std::string::npos;
                 at = as_source.find(imported.path, at + relative.size())) {
                as_source.replace(at, imported.path.size(), relative);
            }
        }
        const auto source = sources.find(source_file(module.path));
        ASSERT_NE(source, sources.end());
        EXPECT_EQ(as_source, source->second);
    }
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
