#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tavrelle {

// The SHA-256 digest of `text`, which names a stored page module after its content.
std::array<std::byte, 32> sha256(std::string_view text);

} // namespace tavrelle
