#pragma once

#include <functional>
#include <string_view>

#include "app/calls/dispatch.hpp"

namespace tavrelle {

// The program's handler for every page call that is not one of the shell's own commands; in the
// application this is `dispatch`, in a test whatever fake the test owns.
using CommandHandler = std::function<Outcome(std::string_view name, Payload payload)>;

} // namespace tavrelle
