#pragma once

#include <vector>

#include <sys/types.h>

namespace tavrelle::testing {

// The live processes below this one that the kernel names as WebKit's web process; the sandbox
// puts one or two bubblewrap processes in between. A killed one that lingers unreaped a moment
// holds no memory, and is left out.
std::vector<pid_t> web_processes();

} // namespace tavrelle::testing
