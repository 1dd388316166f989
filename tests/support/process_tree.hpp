#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tavrelle::testing {

// `root` and every process below it, found through the parent links in /proc.
std::vector<pid_t> process_tree(pid_t root);

// The kernel's name of one process (/proc/PID/comm: its executable's name cut to 15 characters),
// empty for a process that is gone.
std::string process_name(pid_t pid);

// Proportional set size of one process in KiB (from /proc/PID/smaps_rollup): its private pages
// plus its share of the pages it shares, so that sums over processes count nothing twice.
// 0 for a process that is gone.
std::uint64_t pss_kib(pid_t pid);

// Private memory of one process in KiB (Private_Clean + Private_Dirty in smaps_rollup): unlike
// PSS it does not change when other programs map the same libraries. 0 for a process that is gone.
std::uint64_t private_kib(pid_t pid);

// Memory that one process has written and no other process shares, in KiB (Private_Dirty and
// Swap in smaps_rollup): what the process itself holds. Private memory also counts the clean pages
// of the libraries it maps while no other process maps them, so it moves by tens of MiB when
// another program using the same libraries starts or ends. 0 for a process that is gone.
std::uint64_t dirty_kib(pid_t pid);

// Resident set size of one process in KiB (VmRSS in /proc/PID/status): what it holds in memory
// now, shared library pages included. 0 for a process that is gone.
std::uint64_t rss_kib(pid_t pid);

// CPU time that one process has used so far, user and system, in clock ticks (from
// /proc/PID/stat); 0 for a process that is gone.
std::uint64_t cpu_ticks(pid_t pid);

} // namespace tavrelle::testing
