/*
 * Compresses test text with zlib in a single call, throwing on failure.
 */
#include "tests/app/hosting/deflated.hpp"

#include <stdexcept>

#include <zlib.h>

namespace tavrelle::testing {

std::vector<unsigned char> deflated(std::string_view text)
{
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::vector<unsigned char> out(size);
    if (compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                 static_cast<uLong>(text.size())) != Z_OK) {
        throw std::runtime_error("zlib could not compress the test text");
    }
    // compressBound gave the largest size possible; compress has since set size to the bytes
    // written.
    out.resize(size);
    return out;
}

} // namespace tavrelle::testing
