#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrelle {

enum class Base64Alphabet {
    Standard, // "+" and "/", padded with "=" (RFC 4648 section 4)
    UrlSafe,  // "-" and "_", never padded (RFC 4648 section 5)
};

std::string base64_encode(std::span<const std::byte> bytes, Base64Alphabet alphabet);

// Decodes standard, padded base64. Any other character, a misplaced "=" or a length that is not
// a multiple of four is an error: the callers read text that their own code wrote (the bridge's
// page script), so anything else means it was not written by that code.
std::expected<std::vector<std::byte>, std::string> base64_decode(std::string_view text);

} // namespace tavrelle
