#pragma once

#include <string>

namespace tavrelle {

// Renders an errno value the way every native error text ends: the system's description, a
// blank and "(os error N)", e.g. "File exists (os error 17)". This is the one place where an
// error number becomes text.
std::string os_error_text(int err);

} // namespace tavrelle
