#include "base/os_error.hpp"

#include <cstring>

namespace tavrelle {

std::string os_error_description(int err)
{
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer, so only its
    // return value is trustworthy.
    return ::strerror_r(err, buffer, sizeof buffer);
}

} // namespace tavrelle
