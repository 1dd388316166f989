/*
 * Runs the service as a child process for a test. The constructor filters the environment, sends
 * standard output into a pipe and standard error into a file, and returns once the first output
 * line is read or the read gives up; the port is later taken from that line. The calls that end
 * the child or measure it go through its pid, and a pid that is not positive means there is
 * nothing left to act on.
 */
#include "cloud_process.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "base/unique_fd.hpp"

extern char** environ;

namespace tavrelle::testing {

namespace {

// An entry such as TAVRELLE_DEV_CLOUD_TOKEN=x from the shell running the tests is dropped, so a
// local setting cannot change a result. `env` is added after the filter, so its own names with
// that prefix get through.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& env)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with("TAVRELLE_DEV_CLOUD_")) {
            entries.emplace_back(*entry);
        }
    }
    for (const auto& [name, value] : env) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// Reads up to the first line break, giving up after ten seconds of silence.
std::string read_first_line(int fd)
{
    std::string line;
    char c = 0;
    pollfd watch{fd, POLLIN, 0};
    // The ten seconds start again with each byte. At the end of the pipe read() returns 0, which
    // ends the loop at once.
    while (::poll(&watch, 1, 10'000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

} // namespace

CloudProcess::CloudProcess(std::vector<std::string> args,
                           const std::map<std::string, std::string>& env,
                           const std::filesystem::path& scratch)
    : stderr_path_(scratch / "cloud-stderr.txt")
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    UniqueFd read_end(ends[0]);
    UniqueFd write_end(ends[1]);
    process_ = ChildProcess::start({
        .path = TAVRELLE_DEV_CLOUD_PATH,
        .args = std::move(args),
        .environment = child_environment(env),
        .redirects = {Redirect::to_fd(STDOUT_FILENO, write_end.get()),
                      Redirect::to_file(STDERR_FILENO, stderr_path_, O_WRONLY | O_CREAT | O_TRUNC)},
    });
    (void)write_end.close();
    // Our write end has to be closed by now: while it is open, a child that exits silently would
    // not end the pipe, and this read would wait out its timeout.
    first_line_ = read_first_line(read_end.get());
}

CloudProcess::~CloudProcess()
{
    if (process_.pid() > 0) {
        stop(SIGTERM);
    }
}

int CloudProcess::port() const
{
    const auto colon = first_line_.rfind(':');
    if (colon == std::string::npos) {
        return 0;
    }
    return std::atoi(first_line_.c_str() + colon + 1);
}

int CloudProcess::stop(int signal)
{
    if (!process_.signal(signal)) {
        return -1;
    }
    return wait();
}

std::optional<int> CloudProcess::stop_within(int signal, std::chrono::milliseconds limit)
{
    if (!process_.signal(signal)) {
        return std::nullopt;
    }
    if (const auto end = process_.wait_for(limit)) {
        return end->exit_code;
    }
    // SIGKILL cannot be caught, so the wait that follows ends and reaps the child.
    process_.signal(SIGKILL);
    (void)process_.wait();
    return std::nullopt;
}

long CloudProcess::peak_resident_kib() const
{
    if (process_.pid() <= 0) {
        return -1;
    }
    std::ifstream status("/proc/" + std::to_string(process_.pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The label is six characters long; atol skips the blanks after it and stops at the unit,
        // so "VmHWM:  5120 kB" gives 5120.
        if (line.starts_with("VmHWM:")) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

int CloudProcess::wait()
{
    if (process_.pid() <= 0) {
        return -1;
    }
    return process_.wait().exit_code;
}

std::string CloudProcess::error_output() const
{
    std::ifstream file(stderr_path_, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace tavrelle::testing
