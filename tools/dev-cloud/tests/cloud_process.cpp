#include "cloud_process.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/unique_fd.hpp"

extern char** environ;

namespace tavrelle::testing {

namespace {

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

std::vector<char*> pointers_to(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Reads up to the first line break, giving up after ten seconds of silence.
std::string read_first_line(int fd)
{
    std::string line;
    char c = 0;
    pollfd watch{fd, POLLIN, 0};
    while (::poll(&watch, 1, 10'000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

int exit_status_of(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        throw std::runtime_error("waitpid failed");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// g++ 12 at -O3 inlines the vector's reallocation into the insert below and then reports a
// "potential null pointer dereference" (-Wnull-dereference) inside std::string's move
// constructor, on a path where the new storage has just been allocated: a false positive.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#endif
CloudProcess::CloudProcess(std::vector<std::string> args,
                           const std::map<std::string, std::string>& env,
                           const std::filesystem::path& scratch)
    : stderr_path_(scratch / "cloud-stderr.txt")
{
    args.insert(args.begin(), TAVRELLE_DEV_CLOUD_PATH);
    std::vector<std::string> environment = child_environment(env);
    const std::vector<char*> argv = pointers_to(args);
    const std::vector<char*> envp = pointers_to(environment);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    UniqueFd read_end(ends[0]);
    UniqueFd write_end(ends[1]);
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        const int err = ::open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || ::dup2(write_end.get(), STDOUT_FILENO) < 0 ||
            ::dup2(err, STDERR_FILENO) < 0) {
            ::_exit(127);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    (void)write_end.close();
    first_line_ = read_first_line(read_end.get());
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic pop
#endif

CloudProcess::~CloudProcess()
{
    if (pid_ > 0) {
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
    // Never signal a pid that is not ours: kill(-1, ...) would reach every process we may signal.
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, signal);
    return wait();
}

std::optional<int> CloudProcess::stop_within(int signal, std::chrono::milliseconds limit)
{
    if (pid_ <= 0) {
        return std::nullopt;
    }
    ::kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            (void)wait();
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long CloudProcess::peak_resident_kib() const
{
    if (pid_ <= 0) {
        return -1;
    }
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

int CloudProcess::wait()
{
    if (pid_ <= 0) {
        return -1;
    }
    const int status = exit_status_of(pid_);
    pid_ = -1;
    return status;
}

std::string CloudProcess::error_output() const
{
    std::ifstream file(stderr_path_, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace tavrelle::testing
