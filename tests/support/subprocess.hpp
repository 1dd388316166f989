#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.hpp"

namespace tavrelle::testing {

struct ProcessResult {
    int exit_code; // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args`, feeding it `input` on standard input, in the current environment.
// Standard streams pass through files in `scratch`, so no pipe can fill up and block.
ProcessResult run_process(const std::filesystem::path& program,
                          const std::vector<std::string>& args, std::string_view input,
                          const std::filesystem::path& scratch);

// Starts `program` with `args` in the current environment, its standard error written to `err`,
// and returns at once with the handle that owns it.
ChildProcess start_process(const std::filesystem::path& program, const std::filesystem::path& err,
                           std::vector<std::string> args = {});

} // namespace tavrelle::testing
