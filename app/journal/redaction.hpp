#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tavrelle {

// What stands where a secret was.
inline constexpr std::string_view blotted = "***";

// `text` with every occurrence of each non-empty secret in `secrets`, and the credential after
// every "Bearer" (in any case, as a word, followed by blanks), replaced by `blotted`. A secret
// that holds another one is blotted out whole.
std::string blot_secrets(std::string_view text, std::span<const std::string> secrets);

} // namespace tavrelle
