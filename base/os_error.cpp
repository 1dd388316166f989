#include "base/os_error.hpp"

#include <cstring>

namespace tavrelle {

std::string os_error_text(int err)
{
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer, so only its
    // return value is trustworthy.
    const char* description = ::strerror_r(err, buffer, sizeof buffer);
    std::string text(description);
    text += " (os error ";
    text += std::to_string(err);
    text += ')';
    return text;
}

} // namespace tavrelle
