/*
 * Turns a path's native bytes into text for display; after a replacement it no longer leads back
 * to the file.
 */
#include "base/path_text.hpp"

#include "base/utf8.hpp"

namespace tavrelle {

std::string path_text(const std::filesystem::path& path)
{
    return lossy_utf8(path.native());
}

} // namespace tavrelle
