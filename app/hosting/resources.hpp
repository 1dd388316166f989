#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tavrelle {

// One file of the control page, stored in the executable deflated (zlib format).
struct PageResource {
    std::string_view path;      // absolute request path, e.g. "/index.html"
    std::string_view mime_type; // without parameters; every stored file is UTF-8 text
    std::span<const unsigned char> deflated;
    std::size_t size; // length once inflated
};

// The path under which the page document is stored; also the answer for any unknown path.
inline constexpr std::string_view page_document_path = "/index.html";

// The page files compiled into this executable by the build (library tavrelle_page_resources).
std::span<const PageResource> embedded_page_resources();

// The stored file for a request path; a path that is not stored yields the page document, so
// that the page can handle its own routes. Null only when the table holds no page document.
const PageResource* find_page_resource(std::span<const PageResource> resources,
                                       std::string_view path);

// The value of a Content-Type header for the resource, e.g. "text/html; charset=utf-8".
std::string content_type(const PageResource& resource);

// The stored bytes, inflated. Fails only if the stored data is damaged.
std::expected<std::string, std::string> inflate_resource(const PageResource& resource);

} // namespace tavrelle
