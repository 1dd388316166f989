#include "app/supervision/descendant_process.hpp"

#include <array>
#include <charconv>
#include <csignal>
#include <map>
#include <span>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrelle {
namespace {

// Called by number: glibc 2.36 declares its wrappers without C linkage for C++.
int open_process(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
}

// A short /proc file read whole with one read: never more than `buffer` holds.
std::optional<std::string_view> read_small(const std::string& path, std::span<char> buffer)
{
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got <= 0) {
        return std::nullopt;
    }
    return std::string_view(buffer.data(), static_cast<std::size_t>(got));
}

struct StatLine {
    std::string name;
    pid_t parent = 0;
    bool running = false;
};

// The command name, parent and state from /proc/PID/stat. The name may hold blanks and
// parentheses, so the fields are read after its last ")".
std::optional<StatLine> read_stat(pid_t pid)
{
    std::array<char, 1024> buffer{};
    const auto text = read_small("/proc/" + std::to_string(pid) + "/stat", buffer);
    if (!text) {
        return std::nullopt;
    }
    const auto open = text->find('(');
    const auto close = text->rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos ||
        close + 4 >= text->size()) {
        return std::nullopt;
    }
    StatLine line;
    line.name = std::string(text->substr(open + 1, close - open - 1));
    const char state = (*text)[close + 2];
    line.running = state != 'Z' && state != 'X';
    const std::string_view rest = text->substr(close + 4);
    if (std::from_chars(rest.data(), rest.data() + rest.size(), line.parent).ec != std::errc{}) {
        return std::nullopt;
    }
    return line;
}

std::map<pid_t, StatLine> every_process()
{
    std::map<pid_t, StatLine> processes;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return processes;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const std::string_view id(entry->d_name);
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), pid);
        if (error != std::errc{} || end != id.data() + id.size()) {
            continue;
        }
        if (auto line = read_stat(pid)) {
            processes.emplace(pid, std::move(*line));
        }
    }
    ::closedir(proc);
    return processes;
}

bool below(const std::map<pid_t, StatLine>& processes, pid_t pid, pid_t root)
{
    for (auto at = processes.find(pid); at != processes.end() && at->second.parent > 0;
         at = processes.find(at->second.parent)) {
        if (at->second.parent == root) {
            return true;
        }
    }
    return false;
}

} // namespace

DescendantProcess::DescendantProcess(pid_t pid, UniqueFd handle)
    : pid_(pid)
    , handle_(std::move(handle))
{
}

std::vector<DescendantProcess> DescendantProcess::find_all(pid_t root, std::string_view name)
{
    std::vector<DescendantProcess> found;
    const auto processes = every_process();
    for (const auto& [pid, line] : processes) {
        if (!line.running || !line.name.starts_with(name) || !below(processes, pid, root)) {
            continue;
        }
        UniqueFd handle(open_process(pid));
        if (handle.get() < 0) {
            continue;
        }
        // The number may have passed to another process between the reading and the opening;
        // the handle now holds whichever has it, so it must still be the one read.
        const auto again = read_stat(pid);
        if (again && again->running && again->name == line.name && again->parent == line.parent) {
            found.push_back(DescendantProcess(pid, std::move(handle)));
        }
    }
    return found;
}

bool DescendantProcess::running() const
{
    // The handle becomes readable when the process ends.
    pollfd ended{handle_.get(), POLLIN, 0};
    return ::poll(&ended, 1, 0) == 0;
}

std::optional<std::uint64_t> DescendantProcess::resident_kib() const
{
    std::array<char, 256> buffer{};
    const auto text = read_small("/proc/" + std::to_string(pid_) + "/statm", buffer);
    // Read before asking whether it runs: while it runs, its number is its own, so what was
    // read was its own too.
    if (!text || !running()) {
        return std::nullopt;
    }
    // "size resident shared text lib data dt", in pages.
    const std::string_view fields = *text;
    const auto space = fields.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t pages = 0;
    const std::string_view resident = fields.substr(space + 1);
    if (std::from_chars(resident.data(), resident.data() + resident.size(), pages).ec !=
        std::errc{}) {
        return std::nullopt;
    }
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

bool DescendantProcess::end() const
{
    return ::syscall(SYS_pidfd_send_signal, handle_.get(), SIGKILL, nullptr, 0U) == 0;
}

} // namespace tavrelle
