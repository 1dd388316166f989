/*
 * Builds the path a module is stored under from its name and digest, and puts such a path into the
 * page document. The rewrite is a plain text search, so the attribute has to match character for
 * character, quotes included.
 */
#include "tools/embed-page/page_rewrite.hpp"

#include "base/base64.hpp"

namespace tavrelle {

std::string hashed_module_path(std::string_view name, std::span<const std::byte, 32> module_sha256)
{
    // Six bytes are exactly eight base64 digits, so the name needs no padding.
    const std::string hash = base64_encode(module_sha256.first<6>(), Base64Alphabet::UrlSafe);
    return "/assets/" + std::string(name) + "-" + hash + ".js";
}

std::expected<std::string, std::string> rewrite_module_source(std::string_view html,
                                                              std::string_view module_path)
{
    const std::size_t first = html.find(module_source_attribute);
    if (first == std::string_view::npos) {
        return std::unexpected("the page does not load its module with " +
                               std::string(module_source_attribute));
    }
    if (html.find(module_source_attribute, first + 1) != std::string_view::npos) {
        return std::unexpected("the page names its module with " +
                               std::string(module_source_attribute) + " more than once");
    }
    std::string out;
    // Enough for the whole result: the old attribute takes 15 characters and the new one 6 plus
    // the path, so no append has to reallocate.
    out.reserve(html.size() + module_path.size());
    out.append(html.substr(0, first));
    out.append("src=\"").append(module_path).append("\"");
    out.append(html.substr(first + module_source_attribute.size()));
    return out;
}

} // namespace tavrelle
