#pragma once

#include <string_view>

namespace tavrelle {

// Marks an English text that a shell shows through the message catalogue (po/update-pot collects
// what it marks); the shell translates it when it shows it. A marked literal ends in a NUL, so a
// shell may hand its data() to C.
constexpr std::string_view translatable(std::string_view english)
{
    return english;
}

} // namespace tavrelle
