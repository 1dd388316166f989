/*
 * Builds the application's configuration and holds it against the build files, the page policy and
 * fixed values. For the identity, build_setting reads the CMake files as text while the tests run,
 * so a changed name or version needs no edit here. The remaining tests fix the window, the page
 * source, the icons and the version parser.
 */
#include "app/startup/config.hpp"

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/hosting/csp.hpp"
#include "app/hosting/navigation.hpp"
#include "app/startup/about.hpp"
#include "test_files.hpp"

namespace tavrelle {
namespace {

// The value after `opening` in the build file `file`, as CMake's set() and project() give it: up
// to the closing quote when `opening` ends with one, else up to a blank or the parenthesis.
std::string build_setting(std::string_view file, std::string_view opening)
{
    // Read when the test runs, while the configuration was compiled earlier: a build file edited
    // since then can make the two differ.
    const std::string text = testing::read_file(std::filesystem::path(TAVRELLE_SOURCE_DIR) / file);
    // The first match wins, so an opening must be exact. The space and quote after
    // TAVRELLE_PRODUCT_NAME keep it from matching TAVRELLE_PRODUCT_NAME_ZH.
    const std::size_t start = text.find(opening);
    if (start == std::string::npos) {
        // Records the failure without ending the test; the caller goes on with an empty value.
        ADD_FAILURE() << file << " holds no " << opening;
        return {};
    }
    const std::size_t from = start + opening.size();
    // Either character of " )" ends an unquoted value, but a line break does not. From
    // "project(demo VERSION 1.2.3)" the opening "project(" gives "demo".
    const std::string_view end = opening.ends_with('"') ? "\"" : " )";
    // With no end character the length is still larger than what remains, and substr returns the
    // rest of the file.
    return text.substr(from, text.find_first_of(end, from) - from);
}

// The configuration carries the identity that cmake/Identity.cmake and the project's version
// give, byte for byte through the generated header, and reads the version's numbers from it.
TEST(AppConfig, IdentityIsTheBuildsOwn)
{
    // value() throws if the configuration cannot be built, which fails the test at this point.
    const AppConfig config = build_app_config(PageSource::Embedded).value();
    EXPECT_EQ(config.identity.product_name,
              build_setting("cmake/Identity.cmake", "set(TAVRELLE_PRODUCT_NAME \""));
    EXPECT_EQ(config.identity.bundle_identifier,
              build_setting("cmake/Identity.cmake", "set(TAVRELLE_APP_ID \""));
    // The whole quoted text has to be the one author. The view points into a temporary string that
    // lasts only through this comparison, so the expected vector must not be moved into a
    // variable.
    EXPECT_EQ(std::vector<std::string_view>(config.identity.authors.begin(),
                                            config.identity.authors.end()),
              std::vector<std::string_view>{
                  build_setting("cmake/Identity.cmake", "set(TAVRELLE_AUTHORS \"")});
    EXPECT_EQ(config.window.title,
              build_setting("cmake/Identity.cmake", "set(TAVRELLE_PRODUCT_NAME_ZH \""));
    const std::string package = build_setting("CMakeLists.txt", "project(");
    EXPECT_EQ(config.identity.package_name, package);
    // The package name found above is part of this opening, so the version is read from the same
    // project() call.
    const std::string version = build_setting("CMakeLists.txt", "project(" + package + " VERSION ");
    EXPECT_EQ(config.identity.version_text, version);
    const SemanticVersion& numbers = config.identity.version;
    // Joining the numbers again must give the version text exactly, which ties the parsed numbers
    // to the string.
    EXPECT_EQ(std::to_string(numbers.major) + "." + std::to_string(numbers.minor) + "." +
                  std::to_string(numbers.patch),
              version);
}

// The About dialog's copyright names the year and the authors the build was given, as the
// package's copyright file does.
TEST(AppConfig, AboutCopyrightIsTheBuildsOwn)
{
    const AppConfig config = build_app_config(PageSource::Embedded).value();
    EXPECT_EQ(copyright_line(config.identity),
              "© " + build_setting("cmake/Identity.cmake", "set(TAVRELLE_COPYRIGHT_YEAR \"") + " " +
                  build_setting("cmake/Identity.cmake", "set(TAVRELLE_AUTHORS \""));
}

TEST(AppConfig, TheOneMainWindow)
{
    // Held by value: the configuration it comes from is a temporary, and a reference into it would
    // dangle after this line.
    const WindowConfig window = build_app_config(PageSource::Embedded).value().window;
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.inner_width, 920);
    EXPECT_EQ(window.inner_height, 640);
    EXPECT_TRUE(window.resizable);
    EXPECT_TRUE(window.decorations);
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.focused);
    EXPECT_FALSE(window.fullscreen);
    EXPECT_FALSE(window.maximized);
    EXPECT_TRUE(window.page_scripts);
}

TEST(AppConfig, PageSourceDecidesWhereTheWindowGoes)
{
    struct Case {
        PageSource source;
        std::string_view origin;
        std::string_view start_url;
        std::span<const PageResource> stored_files;
    };
    // The development server has no stored files, so its row expects an empty span.
    const std::array<Case, 2> cases{{
        {PageSource::Embedded, "tavrelle://app", "tavrelle://app/index.html",
         embedded_page_resources()},
        {PageSource::DevelopmentServer, "http://localhost:1420", "http://localhost:1420/", {}},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.origin);
        const AppConfig config = build_app_config(row.source).value();
        EXPECT_EQ(config.page_source, row.source);
        EXPECT_EQ(config.page_origin, row.origin);
        EXPECT_EQ(config.start_url, row.start_url);
        // Origin and start address are separate fields; this keeps the first page within the
        // origin that navigation is checked against.
        EXPECT_TRUE(stays_within_origin(config.start_url, config.page_origin));
        // Comparing the pointer as well as the size demands the very same table, not one with
        // equal contents.
        EXPECT_EQ(config.page_resources.data(), row.stored_files.data());
        EXPECT_EQ(config.page_resources.size(), row.stored_files.size());
        EXPECT_EQ(config.content_security_policy, page_policy);
    }
}

TEST(AppConfig, IconsOfTheBundleAndTheWindow)
{
    // The order of the icons is compared too.
    const AppConfig config = build_app_config(PageSource::Embedded).value();
    EXPECT_EQ(std::vector<std::string_view>(config.bundle_icons.begin(), config.bundle_icons.end()),
              (std::vector<std::string_view>{"icons/32x32.png", "icons/128x128.png",
                                             "icons/128x128@2x.png", "icons/icon.icns",
                                             "icons/icon.png"}));
    EXPECT_EQ(config.window_icon_name, config.identity.bundle_identifier);
}

TEST(AppConfig, BuiltPageSourceFollowsTheBuildOption)
{
#if defined(TAVRELLE_DEV_SERVER_BUILD) && TAVRELLE_DEV_SERVER_BUILD
    // An undefined macro and one defined as 0 both mean the embedded page. The test must be
    // compiled with the same setting as the code it checks.
    EXPECT_EQ(built_page_source(), PageSource::DevelopmentServer);
#else
    EXPECT_EQ(built_page_source(), PageSource::Embedded);
#endif
}

TEST(SemanticVersion, ReadsOnlyMajorMinorPatch)
{
    struct Case {
        std::string_view text;
        bool valid;
        SemanticVersion version;
    };
    // 4294967295 is the largest 32-bit unsigned number; one more must be refused, not wrapped to
    // 0. The array's size has to follow the number of rows, as a missing row would become an empty
    // case.
    constexpr std::array<Case, 13> cases{{
        {"0.1.0", true, {0, 1, 0}},
        {"10.20.30", true, {10, 20, 30}},
        {"4294967295.0.0", true, {4294967295U, 0, 0}},
        {"4294967296.0.0", false, {}},
        {"0.1", false, {}},
        {"0.1.0.0", false, {}},
        {"01.1.0", false, {}},
        {"0.1.", false, {}},
        {".1.0", false, {}},
        {"0.1.0-beta", false, {}},
        {"+0.1.0", false, {}},
        {"0..1", false, {}},
        {"", false, {}},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        const auto parsed = parse_semantic_version(row.text);
        // Stops before the lines below read a value or an error that isn't there.
        ASSERT_EQ(parsed.has_value(), row.valid);
        if (row.valid) {
            EXPECT_EQ(*parsed, row.version);
        } else {
            // The message must begin by quoting the refused text: "0.1" gives version "0.1" and
            // then the reason.
            EXPECT_TRUE(parsed.error().starts_with("version \"" + std::string(row.text) + "\""))
                << parsed.error();
        }
    }
}

} // namespace
} // namespace tavrelle
