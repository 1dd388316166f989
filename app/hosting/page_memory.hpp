#pragma once

namespace tavrelle {

// The memory limit of the page's web process and of the network process that reads for it, past
// which the engine ends the process and the shell loads the page afresh rather than let a runaway
// page swallow the machine. The idle control page's web process holds about 175 MiB (resident,
// shared libraries included), and a sync keeps at most a 64 MiB answer and the bundles it
// accepted: a limit of about six times the idle page leaves a large answer its room and still
// ends a runaway long before it troubles a desktop.
struct PageMemoryLimit {
    unsigned limit_mib = 0;
    double kill_threshold = 0; // the share of the limit at which the engine ends the process
    // Each check costs both processes some CPU: every 5 s it more than doubled the idle window's
    // share of a core (0.7 % against 0.3 %); every 30 s leaves it at about 0.25 %. The limit is a
    // backstop, as the page already bounds what a cloud can make it hold.
    double poll_seconds = 0;
};

inline constexpr PageMemoryLimit page_memory_limit{
    .limit_mib = 1024, .kill_threshold = 1.0, .poll_seconds = 30.0};

} // namespace tavrelle
