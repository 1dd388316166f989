#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.hpp"

namespace tavrelle::bench {

// A WebKitGTK program to start with the load probe (load_probe.cpp) preloaded.
struct ProbedProgram {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::filesystem::path probe; // the preload library
    std::filesystem::path home;  // HOME for the program; its output goes to programs.log there
    bool echo = false;           // give the page the probe's raw "echo" channel
};

// A started program whose page has loaded: it can be weighed, and given scripts to run in its
// page, one at a time, until the object goes, which ends it together with every process it
// started. The caller must be a child subreaper (see launch.cpp), so that the processes WebKit
// leaves behind come back to it.
class ProbedSession {
public:
    // Starts the program and waits until its page has loaded, then for `settle` more.
    static std::expected<std::unique_ptr<ProbedSession>, std::string>
    start(const ProbedProgram& program, std::chrono::milliseconds settle);
    ProbedSession(const ProbedSession&) = delete;
    ProbedSession& operator=(const ProbedSession&) = delete;
    ~ProbedSession();

    // From just before the fork to the end of the first page load.
    double start_ms() const { return start_ms_; }
    // Proportional set size of the whole process tree (UI, web and network processes) now.
    std::uint64_t tree_pss_kib() const;
    // What the whole tree has written and holds alone (see dirty_kib) now.
    std::uint64_t tree_dirty_kib() const;
    // Private memory of the whole tree (see private_kib) now.
    std::uint64_t tree_private_kib() const;
    // Private memory of each process of the tree, by command name, for telling growth from
    // sharing.
    std::string tree_private_text() const;
    // CPU time that the whole tree has used so far, user and system, in clock ticks.
    std::uint64_t tree_cpu_ticks() const;
    // Runs `script` in the page as the body of an async function: its value as JSON text, or
    // why it failed. Waits at most `timeout`.
    std::expected<std::string, std::string> run(std::string_view script,
                                                std::chrono::milliseconds timeout);

private:
    struct Channels;
    ProbedSession(testing::ChildProcess program, std::unique_ptr<Channels> channels);

    testing::ChildProcess program_;
    std::unique_ptr<Channels> channels_;
    double start_ms_ = 0;
};

struct ProbedRun {
    double start_ms;            // from just before the fork to the end of the first page load
    std::uint64_t tree_pss_kib; // the whole process tree, once the page has loaded and settled
    std::string script_result;  // the script's value as JSON text; empty without a script
};

// One session: starts the program, lets it settle for `settle` after loading, weighs its process
// tree, runs `script` in the page when it is not empty, and ends the program.
std::expected<ProbedRun, std::string>
run_probed(const ProbedProgram& program, std::string_view script, std::chrono::milliseconds settle);

} // namespace tavrelle::bench
