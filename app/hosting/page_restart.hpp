#pragma once

#include <string>
#include <string_view>

namespace tavrelle {

// Why the page's web process ended without being asked to.
enum class PageEnd {
    crashed,               // a fault, or a kill from outside (the kernel's out-of-memory killer)
    exceeded_memory_limit, // the engine ended it for growing past page_memory_limit_mib
};

// The web process's memory limit, in MiB, past which the engine ends it and the shell loads the
// page afresh rather than let a runaway page swallow the machine. The idle control page's web
// process holds about 175 MiB (resident, shared libraries included), and a sync keeps at most a
// 64 MiB answer and the bundles it accepted: a limit of about six times the idle page leaves a
// large answer its room and still ends a runaway long before it troubles a desktop.
inline constexpr unsigned page_memory_limit_mib = 1024;

// The address that loads the page again after its web process ended: the start address with a
// fragment that names why (page_restart_fragment and its reasons in app/names/names.hpp), which the
// page reads to say so on the first line of its log.
std::string restart_url(std::string_view start_url, PageEnd why);

} // namespace tavrelle
