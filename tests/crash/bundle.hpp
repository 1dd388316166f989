#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrelle::crash {

// A recipe text that proves its own integrity: "<seq>:" followed by random letters laid out in
// an order that seq fixes, cut to a size that seq also fixes. Consecutive numbers cycle through
// sizes from 10 bytes to 2 MiB, so saves alternate between small and large files.
std::string make_bundle(std::uint64_t seq);

// The number of the bundle `text` is, byte for byte, or nothing for anything else: empty,
// torn, a mix of two bundles, or one with a changed byte.
std::optional<std::uint64_t> bundle_sequence(std::string_view text);

} // namespace tavrelle::crash
