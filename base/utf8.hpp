#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrelle {

// One step of UTF-8 decoding: either a well-formed sequence holding `scalar`, or an ill-formed
// maximal subpart of `length` bytes that stands for one replacement character.
struct Utf8Step {
    char32_t scalar;
    std::size_t length;
    bool well_formed;
};

inline constexpr char32_t replacement_character = U'\uFFFD';

// Decodes the sequence at the start of `bytes`, which must not be empty.
Utf8Step decode_utf8_step(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// `bytes` with every maximal ill-formed subpart replaced by one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

} // namespace tavrelle
