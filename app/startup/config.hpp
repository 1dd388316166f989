#pragma once

#include <compare>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "app/hosting/resources.hpp"
#include "app/startup/launch_options.hpp"

namespace tavrelle {

struct SemanticVersion {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    friend auto operator<=>(const SemanticVersion&, const SemanticVersion&) = default;
};

// Reads "MAJOR.MINOR.PATCH": three decimal numbers without sign or leading zero.
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

struct Identity {
    std::string_view product_name;
    std::string_view version_text;
    SemanticVersion version;
    std::string_view bundle_identifier; // also the GUI application id
    std::string_view package_name;
    std::span<const std::string_view> authors;
};

// Where the main window takes the page from.
enum class PageSource {
    Embedded,          // the files compiled into the executable, under our own origin
    DevelopmentServer, // a static server on the loopback host, for working on the page
};

// The one window: the settings the shell applies. Every other property keeps the toolkit's
// default (no minimum or maximum size, placed by the system, not kept on top, ...).
struct WindowConfig {
    std::string_view label;
    std::string_view title;
    int inner_width = 0; // logical pixels of page content, menus and frame excluded
    int inner_height = 0;
    bool resizable = false;
    bool decorations = false;
    bool visible = false;
    bool focused = false; // active at start, with the keyboard focus on the page
    bool fullscreen = false;
    bool maximized = false;
    bool page_scripts = false;
};

struct AppConfig {
    Identity identity;
    WindowConfig window;
    PageSource page_source = PageSource::Embedded;
    std::string_view page_origin; // scheme://host[:port]; the page never leaves it
    std::string start_url;        // what the main window opens
    std::span<const PageResource>
        page_resources;                       // served under page_origin; empty for the dev server
    std::string_view content_security_policy; // before the per-load style nonce is added
    std::span<const std::string_view> bundle_icons;
    std::string_view window_icon_name; // icon-theme name of the compiled-in 32 x 32 window icon
    // How this run was started (the command line's options); not part of what is compiled in.
    LaunchOptions launch;
    // The page is granted none of the shell's own commands: see acl.hpp.
};

// The page source this executable was built for.
PageSource built_page_source();

// The fixed configuration of the application, built from values compiled into the program.
std::expected<AppConfig, std::string> build_app_config(PageSource source);

} // namespace tavrelle
