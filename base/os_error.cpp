/*
 * Appends the number to whatever description the C library's own os_error_description supplies.
 */
#include "base/os_error.hpp"

namespace tavrelle {

std::string os_error_text(int err)
{
    std::string text = os_error_description(err);
    text += " (os error ";
    text += std::to_string(err);
    text += ')';
    return text;
}

} // namespace tavrelle
