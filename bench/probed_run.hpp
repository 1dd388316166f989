#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavrelle::bench {

// A WebKitGTK program to start with the load probe (load_probe.cpp) preloaded.
struct ProbedProgram {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::filesystem::path probe; // the preload library
    std::filesystem::path home;  // HOME for the program; its output goes to programs.log there
    bool echo = false;           // give the page the probe's raw "echo" channel
};

struct ProbedRun {
    double start_ms;            // from just before the fork to the end of the first page load
    std::uint64_t tree_pss_kib; // the whole process tree, once the page has loaded and settled
    std::string script_result;  // the script's value as JSON text; empty without a script
};

// Starts the program, waits until its page has loaded, lets it settle for `settle`, weighs its
// process tree, runs `script` in the page when it is not empty, and ends the program together
// with every process it started. The caller must be a child subreaper (see main), so that the
// processes WebKit leaves behind come back to it.
std::expected<ProbedRun, std::string>
run_probed(const ProbedProgram& program, std::string_view script, std::chrono::milliseconds settle);

} // namespace tavrelle::bench
