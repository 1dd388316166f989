/*
 * Assembles the application's configuration from the constants here and the page source the caller
 * passes. The version text is parsed first; a failure there, or embedded resources without the
 * page document, comes back as an error text instead of a config. The config starts out with the
 * embedded values, and the development server then overrides origin, start URL and resources.
 * Which source the build selects is answered by a separate function that build_app_config does not
 * consult.
 */
#include "app/config.hpp"

#include <array>
#include <algorithm>
#include <charconv>

#include "app/csp.hpp"
#include "app/names.hpp"

namespace tavrelle {
namespace {

constexpr std::string_view product_version = "0.1.0";
constexpr std::array<std::string_view, 1> authors{"Tavrelle Team"};
constexpr std::array<std::string_view, 5> bundle_icons{
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
    "icons/icon.icns", "icons/icon.png",
};

constexpr WindowConfig main_window{
    .label = "main",
    .title = "澜岫 Tavrelle 桌面助手",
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

// Accepts one whole decimal number without sign or leading zero: "0" and "10" pass, while "", "01"
// and "1a" do not. from_chars stops at the first non-digit without an error, so the stop position
// is checked too; a value too large for unsigned sets its error.
std::expected<unsigned, std::string> parse_version_number(std::string_view digits)
{
    unsigned value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    const bool leading_zero = digits.size() > 1 && digits.front() == '0';
    if (digits.empty() || error != std::errc{} || stop != end || leading_zero) {
        return std::unexpected("\"" + std::string(digits) + "\" is not a version number");
    }
    return value;
}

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
        // In the last round dot equals rest.size(), so without the clamp substr would start past
        // the end and throw.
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
    auto version = parse_semantic_version(product_version);
    if (!version) {
        return std::unexpected(version.error());
    }
    AppConfig config{
        .identity =
            {
                .product_name = "Tavrelle Desktop Assistant",
                .version_text = product_version,
                .version = *version,
                .bundle_identifier = "cn.tavrelle.desktop.assistant",
                .package_name = "tavrelle-desktop-assistant",
                .authors = authors,
            },
        .window = main_window,
        .page_source = source,
        .page_origin = app_origin,
        .start_url = std::string(app_origin) + std::string(page_document_path),
        .page_resources = embedded_page_resources(),
        .content_security_policy = page_policy,
        .bundle_icons = bundle_icons,
        .window_icon_name = "cn.tavrelle.desktop.assistant",
    };
    if (source == PageSource::DevelopmentServer) {
        config.page_origin = development_origin;
        config.start_url = std::string(development_origin) + "/";
        // Emptied resources hold no document to find, so this branch returns before the check
        // below.
        config.page_resources = {};
        return config;
    }
    if (find_page_resource(config.page_resources, page_document_path) == nullptr) {
        return std::unexpected("the page resources hold no " + std::string(page_document_path));
    }
    return config;
}

} // namespace tavrelle
