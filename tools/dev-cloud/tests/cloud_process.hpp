#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"

namespace tavrelle::testing {

// Runs tavrelle-dev-cloud with `args` and, on top of an environment from which the service's
// own variables are removed, `env`. Standard error goes to a file in `scratch`. The process is
// stopped with SIGTERM when the object goes, if a test has not stopped it before.
class CloudProcess {
public:
    CloudProcess(std::vector<std::string> args, const std::map<std::string, std::string>& env,
                 const std::filesystem::path& scratch);
    CloudProcess(const CloudProcess&) = delete;
    CloudProcess& operator=(const CloudProcess&) = delete;
    ~CloudProcess();

    // The first line on standard output; empty if the process ended without one.
    const std::string& first_line() const { return first_line_; }
    // The port named at the end of the first line; 0 if there is none.
    int port() const;
    // Sends `signal` and waits; the exit status, or -1 when the process did not exit normally.
    int stop(int signal);
    // Sends `signal` and waits at most `limit`: the exit status as stop() gives it, or nothing
    // when the process was still running, in which case it is killed.
    std::optional<int> stop_within(int signal, std::chrono::milliseconds limit);
    // Waits for an exit that the process makes by itself.
    int wait();
    // The most resident memory the running process has used so far (VmHWM), in KiB; -1 if
    // unknown.
    long peak_resident_kib() const;
    std::string error_output() const;

private:
    ChildProcess process_;
    std::string first_line_;
    std::filesystem::path stderr_path_;
};

} // namespace tavrelle::testing
