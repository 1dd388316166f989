#pragma once

#include <string>
#include <string_view>

#include "app/startup/config.hpp"
#include "app/texts/translatable.hpp"

namespace tavrelle {

// What the About dialog says besides the identity, the same in every shell. The texts end in a
// NUL, as literals do, so a shell may hand their data() to C.
extern const std::string_view about_comment;
// The licence the package's copyright file states: no grant beyond a written agreement, which no
// common licence type describes.
extern const std::string_view licence_text;

// "© YEAR AUTHOR AUTHOR…", from the identity the build was given.
std::string copyright_line(const Identity& identity);

} // namespace tavrelle
