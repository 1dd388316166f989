#pragma once

#include <string_view>
#include <vector>

namespace tavrelle::testing {

// `text` compressed the way the build stores page files (zlib format).
std::vector<unsigned char> deflated(std::string_view text);

} // namespace tavrelle::testing
