/*
 * Starts children by fork, with or without exec, and tracks each one through a handle until it is
 * reaped. What a program needs is prepared before the fork, so the child only rearranges
 * descriptors and calls execve. In the parent, poll(), wait(), wait_for() and stop() all collect
 * the child through reap(), which stores its end and sets pid_ to -1. That value is the shared
 * sign that there is nothing left to signal or wait for.
 */
#include "tests/support/child_process.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/os_error.hpp"

extern char** environ;

namespace tavrelle::testing {

namespace {

using namespace std::chrono_literals;

// How often a bounded wait looks again whether the child has ended.
constexpr auto wait_step = 5ms;

ChildEnd end_of(int status)
{
    if (WIFSIGNALED(status)) {
        return {.exit_code = -1, .signal = WTERMSIG(status)};
    }
    return {.exit_code = WEXITSTATUS(status), .signal = 0};
}

// The pointers borrow the strings' storage, so `texts` must neither grow nor change while they are
// in use. The closing null marks the end of the list for execve.
std::vector<char*> pointers_to(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

pid_t fork_or_throw(const ProcessCalls& calls)
{
    const pid_t pid = calls.fork();
    if (pid < 0) {
        throw std::runtime_error("cannot start a child process: " + os_error_text(errno));
    }
    return pid;
}

// Everything the child needs between fork and exec, made before the fork: after it, a process
// with threads may not allocate.
struct ExecPlan {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::vector<char*> argv;
    std::vector<char*> envp; // empty: our own environment
    const std::vector<Redirect>* redirects = nullptr;
    std::vector<int> staged; // one slot per redirect
    int lowest_free = 0;     // above every target, so that a staged copy clobbers none
};

// Moving the plan keeps argv and envp valid, since the strings stay where they are; a copy would
// still point into the original. `redirects` points into `program`, which must outlive the plan.
ExecPlan plan_for(const Program& program)
{
    ExecPlan plan;
    plan.args.push_back(program.path.native());
    plan.args.insert(plan.args.end(), program.args.begin(), program.args.end());
    plan.argv = pointers_to(plan.args);
    if (program.environment) {
        plan.environment = *program.environment;
        plan.envp = pointers_to(plan.environment);
    }
    plan.redirects = &program.redirects;
    plan.staged.assign(program.redirects.size(), -1);
    for (const Redirect& redirect : program.redirects) {
        // For the targets 0, 1 and 6 this gives 7.
        plan.lowest_free = std::max(plan.lowest_free, redirect.target + 1);
    }
    return plan;
}

// In the child. Every source is first copied above all the targets and only then put in place,
// so a source that is also another redirect's target (two descriptors swapped) is read before it
// is replaced. The staged copies close on exec; dup2 clears that flag on the targets.
[[noreturn]] void exec_in_child(ExecPlan& plan)
{
    const std::vector<Redirect>& redirects = *plan.redirects;
    for (std::size_t i = 0; i < redirects.size(); ++i) {
        const Redirect& redirect = redirects[i];
        const bool opened = !redirect.file.empty();
        const int source = opened ? ::open(redirect.file.c_str(), redirect.flags | O_CLOEXEC, 0644)
                                  : redirect.source_fd;
        // _exit skips the exit handlers and the buffered output that the child copied from its
        // parent; plain exit would run and flush them a second time.
        if (source < 0) {
            ::_exit(127);
        }
        // Takes the first free descriptor from lowest_free up. To swap 5 and 6, both are copied to
        // 7 or above first, so putting one copy in place cannot destroy the source of the other.
        plan.staged[i] = ::fcntl(source, F_DUPFD_CLOEXEC, plan.lowest_free);
        if (plan.staged[i] < 0) {
            ::_exit(127);
        }
        // A descriptor passed by the caller stays open, as a later redirect may copy it too.
        if (opened) {
            ::close(source);
        }
    }
    for (std::size_t i = 0; i < redirects.size(); ++i) {
        if (::dup2(plan.staged[i], redirects[i].target) < 0) {
            ::_exit(127);
        }
    }
    // An environment that was set but has no entries still holds the closing null, so it is not
    // empty here and the program gets no variables instead of ours.
    if (plan.envp.empty()) {
        ::execve(plan.argv[0], plan.argv.data(), environ);
    } else {
        ::execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    }
    ::_exit(127);
}

} // namespace

std::ostream& operator<<(std::ostream& out, const ChildEnd& end)
{
    if (end.signal != 0) {
        return out << "ended by signal " << end.signal;
    }
    return out << "exited with status " << end.exit_code;
}

ProcessCalls ProcessCalls::system()
{
    return {
        .fork = [] { return ::fork(); },
        .kill = [](pid_t pid, int signal) { return ::kill(pid, signal); },
    };
}

ChildProcess::ChildProcess(pid_t pid, ProcessCalls calls)
    : pid_(pid)
    , calls_(std::move(calls))
{
}

// Clearing both pid_ and end_ makes the source the same as a handle that never had a child: its
// destructor does nothing and its wait() throws.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1))
    , end_(std::exchange(other.end_, std::nullopt))
    , calls_(std::move(other.calls_))
{
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    // Without this test, assigning a handle to itself would kill its own child.
    if (this != &other) {
        // Must run before calls_ is replaced, so that the old child is signalled through the calls
        // it was made with.
        end_now();
        pid_ = std::exchange(other.pid_, -1);
        end_ = std::exchange(other.end_, std::nullopt);
        calls_ = std::move(other.calls_);
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    end_now();
}

ChildProcess ChildProcess::run(const std::function<int()>& body, const ProcessCalls& calls)
{
    const pid_t pid = fork_or_throw(calls);
    if (pid == 0) {
        // Stays 127 when the body throws. The exception is swallowed because the child must not
        // unwind into its copy of the caller's frames.
        int status = 127;
        try {
            status = body();
        } catch (...) {
        }
        ::_exit(status);
    }
    return {pid, calls};
}

ChildProcess ChildProcess::start(const Program& program, const ProcessCalls& calls)
{
    ExecPlan plan = plan_for(program);
    const pid_t pid = fork_or_throw(calls);
    if (pid == 0) {
        exec_in_child(plan);
    }
    return {pid, calls};
}

bool ChildProcess::signal(int signal)
{
    if (pid_ <= 0) {
        return false;
    }
    return calls_.kill(pid_, signal) == 0;
}

std::optional<ChildEnd> ChildProcess::poll()
{
    if (pid_ <= 0) {
        return end_;
    }
    return reap(WNOHANG);
}

ChildEnd ChildProcess::wait()
{
    if (pid_ <= 0) {
        if (!end_) {
            throw std::logic_error("no child process to wait for");
        }
        return *end_;
    }
    // Without WNOHANG waitpid does not return 0, so reap() either gives an end or throws, and the
    // dereference is valid.
    return *reap(0);
}

std::optional<ChildEnd> ChildProcess::wait_for(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Looks before it checks the deadline, so a limit of zero still polls once. The test of
        // pid_ lets a handle without a child return at once instead of sleeping until the
        // deadline.
        if (auto end = poll(); end || pid_ <= 0) {
            return end;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(wait_step);
    }
}

ChildEnd ChildProcess::stop(int signal, std::chrono::milliseconds grace)
{
    // The result is not needed: if the child has already ended, wait_for() collects its real end.
    this->signal(signal);
    if (auto end = wait_for(grace)) {
        return *end;
    }
    // SIGKILL can be neither caught nor ignored, so the wait that follows needs no limit.
    this->signal(SIGKILL);
    return wait();
}

std::optional<ChildEnd> ChildProcess::reap(int options)
{
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = ::waitpid(pid_, &status, options);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0) {
        return std::nullopt;
    }
    if (reaped < 0) {
        const int error = errno;
        pid_ = -1;
        throw std::runtime_error("cannot wait for a child process: " + os_error_text(error));
    }
    pid_ = -1;
    end_ = end_of(status);
    return end_;
}

// Calls waitpid directly, since reap() may throw and this runs in the destructor.
void ChildProcess::end_now() noexcept
{
    if (pid_ <= 0) {
        return;
    }
    calls_.kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
}

} // namespace tavrelle::testing
