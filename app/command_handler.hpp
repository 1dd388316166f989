#pragma once

#include <string_view>

#include "app/dispatch.hpp"

namespace tavrelle {

// The program's handler for every page call that is not one of the shell's own commands; in the
// application this is `dispatch`.
using CommandHandler = Outcome (*)(std::string_view name, Payload payload);

} // namespace tavrelle
