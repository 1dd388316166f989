/*
 * Scans a module's text for quotes that open a relative path and records where each path lies,
 * without parsing JavaScript. The first path that is unclosed or names no sibling module ends the
 * scan, so a caller gets the full list or an error.
 */
#include "tools/embed-page/module_references.hpp"

#include <algorithm>

namespace tavrelle {

namespace {

constexpr std::string_view module_suffix = ".js";

bool is_name_character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '-';
}

// Whether `text`, just after a quote, starts a relative path.
bool starts_relative_path(std::string_view text)
{
    return text.starts_with("./") || text.starts_with("../");
}

} // namespace

bool is_module_file_name(std::string_view file_name)
{
    if (!file_name.ends_with(module_suffix)) {
        return false;
    }
    const std::string_view name = file_name.substr(0, file_name.size() - module_suffix.size());
    // all_of holds for an empty range, so a bare ".js" needs its own check.
    return !name.empty() && std::ranges::all_of(name, is_name_character);
}

std::expected<std::vector<ModuleReference>, std::string>
find_module_references(std::string_view source)
{
    std::vector<ModuleReference> references;
    for (std::size_t at = source.find_first_of("'\""); at != std::string_view::npos;
         at = source.find_first_of("'\"", at + 1)) {
        const std::size_t start = at + 1;
        if (!starts_relative_path(source.substr(start))) {
            // Only this quote is passed over, not a string it may open, so a lone apostrophe in a
            // comment hides no later path.
            continue;
        }
        const char quote = source[at];
        const std::size_t close = source.find(quote, start);
        const std::size_t line_end = source.find('\n', start);
        // Without a further newline line_end is npos, the largest value, so a closed path on the
        // last line passes and the substr below stops at the text's end.
        if (close == std::string_view::npos || close > line_end) {
            const std::string_view rest = source.substr(at, line_end - at);
            return std::unexpected("the path " + std::string(rest) + " has no closing quote");
        }
        const std::string_view path = source.substr(start, close - start);
        if (!path.starts_with("./") || !is_module_file_name(path.substr(2))) {
            return std::unexpected("the path " + std::string(source.substr(at, close + 1 - at)) +
                                   " names no module beside this one (./NAME.js)");
        }
        references.push_back({start, path.size(), std::string(path.substr(2))});
        at = close;
    }
    return references;
}

} // namespace tavrelle
