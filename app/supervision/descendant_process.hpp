#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "base/unique_fd.hpp"

namespace tavrelle {

// One process below this one, held by a process file descriptor: once it has ended, nothing here
// reads or signals a later process that the system gave the same number.
class DescendantProcess {
public:
    // Every running process below `root` (its children, theirs, and so on) whose command name
    // starts with `name`, in the order of their numbers. Reads every process's /proc/PID/stat
    // once: a few milliseconds on a desktop, so a caller keeps what it found rather than looking
    // again at each turn.
    static std::vector<DescendantProcess> find_all(pid_t root, std::string_view name);

    pid_t pid() const { return pid_; }
    // Whether it still runs.
    bool running() const;
    // What it holds in memory now (resident pages, from /proc/PID/statm), or nullopt once it
    // has ended.
    std::optional<std::uint64_t> resident_kib() const;
    // Ends it at once (SIGKILL); false when it had ended already.
    bool end() const;

private:
    DescendantProcess(pid_t pid, UniqueFd handle);

    pid_t pid_;
    UniqueFd handle_;
};

} // namespace tavrelle
