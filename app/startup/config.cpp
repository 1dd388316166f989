/*
 * Builds the application's configuration from compiled-in constants and checks the two parts that
 * can be wrong: the version text and the presence of the page document. The page source then
 * decides whether origin, start address and resources describe the embedded files or the
 * development server. Errors come back as text for the caller to report.
 */
#include "app/startup/config.hpp"

#include <array>
#include <algorithm>
#include <charconv>

#include "app/hosting/csp.hpp"
#include "app/names/identity.hpp"
#include "app/names/names.hpp"

namespace tavrelle {
namespace {

// The configuration keeps only spans over these arrays, so they need static storage to stay valid
// wherever it is moved.
constexpr std::array<std::string_view, 1> authors{identity::authors};
constexpr std::array<std::string_view, 5> bundle_icons{
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
    "icons/icon.icns", "icons/icon.png",
};

constexpr WindowConfig main_window{
    .label = "main",
    .title = identity::product_name_zh,
    .inner_width = 920,
    .inner_height = 640,
    .resizable = true,
    .decorations = true,
    .visible = true,
    .focused = true,
    .fullscreen = false,
    .maximized = false,
    .page_scripts = true,
};

// g++ 12 at -O3 inlines the string concatenation below into parse_semantic_version and then
// reports an overlapping memcpy of 2^63 bytes (-Wrestrict) that no input can reach: a known
// false positive of that compiler's libstdc++ string insert (GCC bug 105329).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::expected<unsigned, std::string> parse_version_number(std::string_view digits)
{
    unsigned value = 0;
    const char* end = digits.data() + digits.size();
    // Parsing an unsigned value accepts no sign or leading space, and reports a number too large
    // for the type as an error. It stops quietly at the first non-digit, so "3a" is caught only by
    // comparing the stop position with the end.
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    // A lone "0" is a valid number, while "01" is refused.
    const bool leading_zero = digits.size() > 1 && digits.front() == '0';
    if (digits.empty() || error != std::errc{} || stop != end || leading_zero) {
        return std::unexpected("\"" + std::string(digits) + "\" is not a version number");
    }
    return value;
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic pop
#endif

} // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text)
{
    std::array<unsigned, 3> numbers{};
    std::string_view rest = text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::size_t dot = i + 1 < numbers.size() ? rest.find('.') : rest.size();
        if (dot == std::string_view::npos) {
            return std::unexpected("version \"" + std::string(text) +
                                   "\" is not MAJOR.MINOR.PATCH");
        }
        auto number = parse_version_number(rest.substr(0, dot));
        if (!number) {
            return std::unexpected("version \"" + std::string(text) + "\": " + number.error());
        }
        numbers[i] = *number;
        // Steps past the dot. For "1.20.3" the rest becomes "20.3", then "3", then empty; on that
        // last round the position is one past the end, where substr would throw without the clamp.
        rest = rest.substr(std::min(dot + 1, rest.size()));
    }
    return SemanticVersion{numbers[0], numbers[1], numbers[2]};
}

PageSource built_page_source()
{
#if defined(TAVRELLE_DEV_SERVER) && TAVRELLE_DEV_SERVER
    return PageSource::DevelopmentServer;
#else
    return PageSource::Embedded;
#endif
}

std::expected<AppConfig, std::string> build_app_config(PageSource source)
{
    auto version = parse_semantic_version(identity::version);
    if (!version) {
        return std::unexpected(version.error());
    }
    AppConfig config{
        .identity =
            {
                .product_name = identity::product_name,
                .version_text = identity::version,
                .version = *version,
                .bundle_identifier = identity::app_id,
                .package_name = identity::package_name,
                .authors = authors,
            },
        .window = main_window,
        .page_source = source,
        .page_origin = app_origin,
        .start_url = std::string(app_origin) + std::string(page_document_path),
        .page_resources = embedded_page_resources(),
        .content_security_policy = page_policy,
        .bundle_icons = bundle_icons,
        .window_icon_name = identity::app_id,
        .launch = {},
    };
    // Only the origin, start address and resources change here; the content security policy stays
    // as set above. Returning early skips the document check below, which would fail on the
    // emptied resources.
    if (source == PageSource::DevelopmentServer) {
        config.page_origin = development_origin;
        config.start_url = std::string(development_origin) + "/";
        config.page_resources = {};
        return config;
    }
    // The start address names this document, so a build without it fails here with a message,
    // before a window could open on a missing page.
    if (find_page_resource(config.page_resources, page_document_path) == nullptr) {
        return std::unexpected("the page resources hold no " + std::string(page_document_path));
    }
    return config;
}

} // namespace tavrelle
