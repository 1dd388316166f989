/*
 * Starts programs through ChildProcess with standard streams redirected to files. run_process()
 * also waits for the program and collects its output, while start_process() redirects standard
 * error alone and leaves the waiting to its caller.
 */
#include "tests/support/subprocess.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "tests/support/test_files.hpp"

namespace tavrelle::testing {

namespace {

// Truncating drops what an earlier run left in the same file.
constexpr int write_new = O_WRONLY | O_CREAT | O_TRUNC;

} // namespace

ProcessResult run_process(const std::filesystem::path& program,
                          const std::vector<std::string>& args, std::string_view input,
                          const std::filesystem::path& scratch)
{
    // The names are fixed, so runs that overlap in time need a scratch directory each.
    const std::filesystem::path in = scratch / "stdin";
    const std::filesystem::path out = scratch / "stdout";
    const std::filesystem::path err = scratch / "stderr";
    write_file(in, input);

    ChildProcess child = ChildProcess::start({
        .path = program,
        .args = args,
        .environment = std::nullopt,
        .redirects = {Redirect::to_file(STDIN_FILENO, in, O_RDONLY),
                      Redirect::to_file(STDOUT_FILENO, out, write_new),
                      Redirect::to_file(STDERR_FILENO, err, write_new)},
    });
    // A braced list is evaluated from left to right, so the wait comes before either output file
    // is read.
    return {child.wait().exit_code, read_file(out), read_file(err)};
}

ChildProcess start_process(const std::filesystem::path& program, const std::filesystem::path& err,
                           std::vector<std::string> args)
{
    return ChildProcess::start({
        .path = program,
        .args = std::move(args),
        .environment = std::nullopt,
        .redirects = {Redirect::to_file(STDERR_FILENO, err, write_new)},
    });
}

} // namespace tavrelle::testing
