#include "tests/support/subprocess.hpp"

#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_files.hpp"

namespace tavrelle::testing {

namespace {

void redirect(const std::filesystem::path& path, int flags, int target)
{
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0 || ::dup2(fd, target) < 0) {
        ::_exit(127);
    }
    ::close(fd);
}

} // namespace

ProcessResult run_process(const std::filesystem::path& program,
                          const std::vector<std::string>& args, std::string_view input,
                          const std::filesystem::path& scratch)
{
    const std::filesystem::path in = scratch / "stdin";
    const std::filesystem::path out = scratch / "stdout";
    const std::filesystem::path err = scratch / "stderr";
    write_file(in, input);

    std::vector<char*> argv;
    std::string name = program.native();
    argv.push_back(name.data());
    std::vector<std::string> owned = args;
    for (std::string& arg : owned) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        redirect(in, O_RDONLY, STDIN_FILENO);
        redirect(out, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
        redirect(err, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        throw std::runtime_error("waitpid failed");
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

pid_t start_process(const std::filesystem::path& program, const std::filesystem::path& err,
                    std::vector<std::string> args)
{
    // Made before the fork: the child of a process with threads may only call what is safe in
    // a signal handler until it runs the program.
    std::string name = program.native();
    std::vector<char*> argv{name.data()};
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        redirect(err, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

} // namespace tavrelle::testing
