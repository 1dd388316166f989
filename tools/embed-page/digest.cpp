/*
 * Hashes a text with OpenSSL's one-shot SHA256, which writes the 32 digest bytes straight into the
 * returned array.
 */
#include "tools/embed-page/digest.hpp"

#include <openssl/sha.h>

namespace tavrelle {

std::array<std::byte, 32> sha256(std::string_view text)
{
    std::array<std::byte, 32> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
           reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

} // namespace tavrelle
