/*
 * Looks up stored page files and inflates them with zlib, checking the result against the recorded
 * size.
 */
#include "app/hosting/resources.hpp"

#include <algorithm>
#include <climits>

#include <zlib.h>

namespace tavrelle {

const PageResource* find_page_resource(std::span<const PageResource> resources,
                                       std::string_view path)
{
    // The pointer refers into the caller's table and lives only as long as it; with duplicate
    // paths the first entry wins.
    const auto by_path = [&](std::string_view wanted) -> const PageResource* {
        const auto found = std::ranges::find(resources, wanted, &PageResource::path);
        return found == resources.end() ? nullptr : &*found;
    };
    if (const PageResource* exact = by_path(path)) {
        return exact;
    }
    return by_path(page_document_path);
}

std::string content_type(const PageResource& resource)
{
    return std::string(resource.mime_type) + "; charset=utf-8";
}

std::expected<std::string, std::string> inflate_resource(const PageResource& resource)
{
    // zlib's length types can be 32 bits wide, so larger sizes are refused before the casts below
    // could shorten them.
    if (resource.deflated.size() > UINT_MAX || resource.size > UINT_MAX) {
        return std::unexpected("stored page file " + std::string(resource.path) + " is too large");
    }
    std::string out(resource.size, '\0');
    // Holds the buffer's capacity going in and the number of bytes written coming out.
    uLongf out_size = static_cast<uLongf>(resource.size);
    // zlib's uncompress wants a non-null output buffer even for an empty file.
    Bytef empty = 0;
    Bytef* destination = out.empty() ? &empty : reinterpret_cast<Bytef*>(out.data());
    const int status = uncompress(destination, &out_size, resource.deflated.data(),
                                  static_cast<uLong>(resource.deflated.size()));
    // Data longer than recorded fails in zlib for lack of room; shorter data inflates with Z_OK,
    // and only the size comparison catches it.
    if (status != Z_OK || out_size != resource.size) {
        return std::unexpected("stored page file " + std::string(resource.path) +
                               " is damaged (zlib status " + std::to_string(status) + ")");
    }
    return out;
}

} // namespace tavrelle
