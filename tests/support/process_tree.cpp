/*
 * Measures running processes by reading text files under /proc afresh on each call. process_tree()
 * collects the parent links once and walks them down from the root, while the other public
 * functions read one file of one process. A process may end between two reads, so a file that
 * cannot be opened gives no entry, an empty name or 0 instead of an error.
 */
#include "tests/support/process_tree.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace tavrelle::testing {

namespace {

// The parent of every running process. The command name in /proc/PID/stat may hold blanks and
// parentheses, so the fields are read after its last ")".
std::multimap<pid_t, pid_t> children_by_parent()
{
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().native();
        pid_t pid = 0;
        // Names that do not begin with a number, such as "self" or "meminfo", are no processes.
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{}) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // The process may have ended since the directory listed it.
        if (!std::getline(stat, line)) {
            continue;
        }
        // For "7 (a) b) S 1 ..." the rest is " S 1 ...", which gives the state 'S' and the parent
        // 1.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        char state = 0;
        pid_t parent = 0;
        if (fields >> state >> parent) {
            children.emplace(parent, pid);
        }
    }
    return children;
}

// The sum of the fields `keys` of the process's smaps_rollup, in KiB; 0 for a process gone.
std::uint64_t rollup_kib(pid_t pid, std::initializer_list<std::string_view> keys)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    std::uint64_t total = 0;
    while (rollup >> key) {
        std::uint64_t kib = 0;
        // The whole word must match, so "Pss:" does not also count "SwapPss:".
        if (std::ranges::find(keys, key) != keys.end() && rollup >> kib) {
            total += kib;
        }
        // Drops the rest of the line, such as the unit, so that the next word read is a key again.
        rollup.ignore(1 << 16, '\n');
    }
    return total;
}

} // namespace

std::vector<pid_t> process_tree(pid_t root)
{
    const auto children = children_by_parent();
    std::vector<pid_t> tree{root};
    // The vector is both the result and the queue. It is walked by index because push_back may
    // move its elements. Root 10 with children 11 and 12, and 13 below 11, gives 10, 11, 12, 13.
    for (std::size_t next = 0; next < tree.size(); ++next) {
        const auto [first, last] = children.equal_range(tree[next]);
        for (auto it = first; it != last; ++it) {
            tree.push_back(it->second);
        }
    }
    return tree;
}

std::string process_name(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::uint64_t pss_kib(pid_t pid)
{
    return rollup_kib(pid, {"Pss:"});
}

std::uint64_t private_kib(pid_t pid)
{
    return rollup_kib(pid, {"Private_Clean:", "Private_Dirty:"});
}

std::uint64_t dirty_kib(pid_t pid)
{
    return rollup_kib(pid, {"Private_Dirty:", "Swap:"});
}

std::uint64_t rss_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    std::uint64_t kib = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> kib) {
            return kib;
        }
        status.ignore(1 << 16, '\n');
    }
    // Kernel threads have no VmRSS line and end up here as well.
    return 0;
}

std::uint64_t cpu_ticks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return 0;
    }
    // After the command name: state (field 3) ... utime (14), stime (15).
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string skipped;
    // Skips the eleven fields 3 to 13, so the next number read is utime.
    for (int field = 3; field < 14; ++field) {
        fields >> skipped;
    }
    std::uint64_t user = 0;
    std::uint64_t system = 0;
    fields >> user >> system;
    return user + system;
}

} // namespace tavrelle::testing
