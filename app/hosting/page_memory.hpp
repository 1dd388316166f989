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
    // The shares of the limit past which the engine, at a check, releases what it can spare: its
    // caches (conservative), and also the script heap's garbage and compiled code (strict). The
    // idle page's web process holds about 50 MiB of its own; the script engine lets the garbage of
    // syncs pile up to about twice that before it collects by itself (the window's own process and
    // the network process grew a few MiB with it). Released at the next check past 61 and 77 MiB,
    // a page that syncs for weeks stays at the size of one that has just synced. Both stay above
    // the idle page, so that an idle window is left alone.
    double conservative_threshold = 0;
    double strict_threshold = 0;
    // Each check costs both processes some CPU: every 5 s it more than doubled the idle window's
    // share of a core (0.7 % against 0.3 %); every 30 s leaves it at about 0.25 %. The limit is a
    // backstop, as the page already bounds what a cloud can make it hold.
    double poll_seconds = 0;
};

inline constexpr PageMemoryLimit page_memory_limit{.limit_mib = 1024,
                                                   .kill_threshold = 1.0,
                                                   .conservative_threshold = 0.06,
                                                   .strict_threshold = 0.075,
                                                   .poll_seconds = 30.0};

static_assert(page_memory_limit.conservative_threshold < page_memory_limit.strict_threshold &&
                  page_memory_limit.strict_threshold < page_memory_limit.kill_threshold,
              "the engine releases memory before it ends the process, and gently first");

} // namespace tavrelle
