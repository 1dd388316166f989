#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace tavrelle::testing {

// How a child process ended: its exit status, or the signal that ended it.
struct ChildEnd {
    int exit_code = -1; // -1 when a signal ended it
    int signal = 0;     // 0 when it exited

    friend bool operator==(const ChildEnd&, const ChildEnd&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ChildEnd& end);
};

// One descriptor of a started program: a file opened with `flags` (created with mode 0644), or a
// copy of a descriptor of ours.
struct Redirect {
    int target; // the descriptor the program sees, STDIN_FILENO for example
    std::filesystem::path file;
    int flags = 0;
    int source_fd = -1;

    static Redirect to_file(int target, std::filesystem::path file, int flags)
    {
        return {target, std::move(file), flags, -1};
    }
    static Redirect to_fd(int target, int source_fd) { return {target, {}, 0, source_fd}; }
};

// A program to start: its arguments after its own name, its environment as NAME=VALUE entries
// (ours when unset), and the descriptors it gets besides those it inherits.
struct Program {
    std::filesystem::path path;
    std::vector<std::string> args = {};
    std::optional<std::vector<std::string>> environment = std::nullopt;
    std::vector<Redirect> redirects = {};
};

// The two calls by which a ChildProcess makes and signals its child. A test of the handle
// replaces them to make fork fail and to see every signal that is sent.
struct ProcessCalls {
    std::function<pid_t()> fork;
    std::function<int(pid_t, int)> kill;

    static ProcessCalls system();
};

// Owns one child process: it alone signals and reaps it, and it kills (SIGKILL) and reaps a child
// still there when it is dropped or assigned over. A handle that owns no child (made empty, moved
// from, or whose child was reaped) signals nothing, so no call can reach kill(0, ...) or
// kill(-1, ...), which would signal our process group or every process we may signal. A fork
// that fails throws std::runtime_error with the system's error text, so no such handle is made.
// Needs no test framework: the benchmark programs start what they weigh with it too.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Forks a child that runs `body` and exits with what it returns, or with 127 when it throws.
    // In a process with threads the child may call only what is safe after fork.
    static ChildProcess run(const std::function<int()>& body,
                            const ProcessCalls& calls = ProcessCalls::system());

    // Starts `program`; one that cannot be started exits with 127. Between fork and exec the
    // child only opens, copies and closes descriptors, so any process may use it.
    static ChildProcess start(const Program& program,
                              const ProcessCalls& calls = ProcessCalls::system());

    // The child's pid until it is reaped; -1 when the handle owns no child.
    pid_t pid() const { return pid_; }

    // Sends `signal` to the child and says whether it went out; a handle that owns no child
    // sends nothing.
    bool signal(int signal);

    // How the child ended, reaping it if it has ended since the last look; nothing while it runs
    // or when the handle never had a child.
    std::optional<ChildEnd> poll();

    // Waits until the child ends and reaps it. Throws std::logic_error when the handle never had
    // a child.
    ChildEnd wait();

    // Waits at most `limit`; nothing when the child still runs then.
    std::optional<ChildEnd> wait_for(std::chrono::milliseconds limit);

    // Sends `signal`, waits at most `grace`, then kills the child and reaps it. A child reaped
    // before gives the end it had; a handle that never had one throws as wait() does.
    ChildEnd stop(int signal, std::chrono::milliseconds grace);

private:
    ChildProcess(pid_t pid, ProcessCalls calls);
    // Waits with waitpid's `options`; a failed wait gives the child up, since a pid that is no
    // longer our child's may already name another process.
    std::optional<ChildEnd> reap(int options);
    void end_now() noexcept;

    pid_t pid_ = -1;
    std::optional<ChildEnd> end_;
    ProcessCalls calls_;
};

} // namespace tavrelle::testing
