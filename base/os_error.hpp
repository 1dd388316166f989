#pragma once

#include <string>

namespace tavrelle {

// Renders an errno value the way every native error text ends: the system's description, a
// blank and "(os error N)", e.g. "File exists (os error 17)". This is the one place where an
// error number becomes text.
std::string os_error_text(int err);

// The system's own description of an errno value ("File exists"), without the number. The C
// libraries disagree on strerror_r, so each supplies it in os_error_<library>.cpp.
std::string os_error_description(int err);

} // namespace tavrelle
