/*
 * Tests the child process handle against real children, replacing its system calls only where a
 * failed fork or the signals sent must be observed. Most tests follow one pattern: start a child,
 * end it in some way, then compare the reported end, the recorded signals and whether the pid was
 * reaped. Pipes carry what a child has to tell while it runs, and exit statuses carry the verdict
 * of checks made inside a child.
 */
#include "tests/support/child_process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/read_whole.hpp"
#include "base/unique_fd.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_files.hpp"

namespace tavrelle::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Signals = std::vector<std::pair<pid_t, int>>;

constexpr ChildEnd killed_by(int signal)
{
    return {.exit_code = -1, .signal = signal};
}

constexpr ChildEnd exited_with(int status)
{
    return {.exit_code = status, .signal = 0};
}

// pause returns after a signal handler has run, so it is called again; only a signal that ends the
// process gets out of here. The int result lets it serve as a child's body.
int wait_forever()
{
    for (;;) {
        ::pause();
    }
}

// The system's calls, with every signal written down in `sent` before it goes out.
ProcessCalls recording(Signals& sent)
{
    ProcessCalls calls = ProcessCalls::system();
    // Holds a reference to `sent`, so the list must be declared before the handle: the handle's
    // destructor may still write to it.
    calls.kill = [&sent](pid_t pid, int signal) {
        sent.emplace_back(pid, signal);
        return ::kill(pid, signal);
    };
    return calls;
}

// Whether `pid` is no child of ours any more, not even a zombie: its handle reaped it.
bool reaped(pid_t pid)
{
    // For a child that still runs waitpid gives 0, and for a zombie its pid, so only a pid that
    // was already collected fails with ECHILD. Asking about a zombie also reaps it, so a second
    // call would answer differently.
    return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// Close-on-exec keeps both ends out of a started program unless a redirect puts one there.
Pipe make_pipe()
{
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

std::string drain(Pipe& pipe)
{
    // The read ends only when no writer is left, so our own write end has to go first. Any child
    // holding a copy must have ended as well.
    pipe.write = UniqueFd();
    return read_all(pipe.read.get(), 1 << 16).value_or("(unreadable)");
}

// What fails to fork makes no handle, so nothing is left that could signal pid -1 (every
// process we may signal) when the test ends it.
TEST(ChildProcess, AFailedForkThrowsTheSystemErrorAndSignalsNothing)
{
    // Written down only: were the fault there, a real kill(-1, ...) would end the test run.
    Signals sent;
    const ProcessCalls calls{
        .fork =
            [] {
                // The error text is made from errno, so the replacement sets it as a failing fork
                // would. On Linux EAGAIN is 11, the number expected in the message.
                errno = EAGAIN;
                return pid_t{-1};
            },
        .kill =
            [&sent](pid_t pid, int signal) {
                sent.emplace_back(pid, signal);
                return 0;
            },
    };
    // Each way goes on to use the handle it would get, so a handle wrongly made from pid -1 would
    // leave a signal in `sent`.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"run", [&] { ChildProcess::run([] { return 0; }, calls).signal(SIGTERM); }},
        {"start", [&] { ChildProcess::start({.path = "/bin/true"}, calls).stop(SIGTERM, 1s); }},
    };
    for (const auto& [way, start_and_end] : ways) {
        SCOPED_TRACE(way);
        EXPECT_THAT(start_and_end,
                    ThrowsMessage<std::runtime_error>(
                        HasSubstr("Resource temporarily unavailable (os error 11)")));
    }
    EXPECT_EQ(sent, Signals{});
}

// The same through the real fork: a user that may have no more processes cannot fork. The
// kernel exempts root from the limit, so the child first becomes nobody.
TEST(ChildProcess, AForkRefusedByTheSystemThrowsItsError)
{
    // Runs in a child because the lowered limit and the dropped user would otherwise stay with the
    // test process. Its status says what happened: 0 for the expected error, 2 when the setup was
    // refused, 3 when the fork succeeded, 4 when the message lacks the error number.
    ChildProcess limited = ChildProcess::run([] {
        // The group goes first: once the user is no longer root, setgid would be refused.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return 2;
        }
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) {
            return 2;
        }
        try {
            ChildProcess::run([] { return 0; });
        } catch (const std::runtime_error& error) {
            return std::strstr(error.what(), "(os error 11)") != nullptr ? 0 : 4;
        }
        return 3;
    });
    const ChildEnd end = limited.wait();
    if (end == exited_with(2)) {
        GTEST_SKIP() << "this process may not drop its privileges or lower its process limit";
    }
    EXPECT_NE(end, exited_with(3)) << "the fork succeeded";
    EXPECT_NE(end, exited_with(4)) << "the error does not carry the system's text";
    EXPECT_EQ(end, exited_with(0));
}

TEST(ChildProcess, AMovedFromHandleSignalsNothingAndTheOwnerStillEndsTheChild)
{
    Signals sent;
    ChildProcess owner;
    pid_t pid = -1;
    {
        ChildProcess first = ChildProcess::run(wait_forever, recording(sent));
        pid = first.pid();
        ASSERT_GT(pid, 0);
        owner = std::move(first);
        // Reading the moved-from handle is intended: it must behave like one that never had a
        // child.
        EXPECT_EQ(first.pid(), -1);
        EXPECT_FALSE(first.signal(SIGTERM));
        EXPECT_EQ(first.poll(), std::nullopt);
        EXPECT_THROW(first.wait(), std::logic_error);
    }
    // The inner scope has closed, so the destructor of `first` has already run by now.
    EXPECT_EQ(sent, Signals{}) << "the moved-from handle signalled when it went";
    EXPECT_EQ(owner.pid(), pid);
    EXPECT_EQ(owner.poll(), std::nullopt) << "the child should still run";

    // The ten seconds are only an upper bound; the child keeps the default action for SIGTERM and
    // ends at once.
    EXPECT_EQ(owner.stop(SIGTERM, 10s), killed_by(SIGTERM));
    EXPECT_EQ(owner.pid(), -1);
    EXPECT_FALSE(owner.signal(SIGTERM)) << "a reaped child's pid may name another process";
    EXPECT_EQ(owner.wait(), killed_by(SIGTERM)) << "the end is kept";
    // A single entry shows that neither the refused signal after the reaping nor the later wait()
    // sent anything more.
    EXPECT_EQ(sent, (Signals{{pid, SIGTERM}}));
    EXPECT_TRUE(reaped(pid));
}

// In the second row the replacement child is made with the system's own calls, so `sent` records
// only what happens to the first child. Exactly one SIGKILL is expected, with no gentler signal
// before it.
TEST(ChildProcess, AHandleKillsAndReapsTheChildItStillOwnsWhenItGoes)
{
    struct Case {
        const char* what;
        std::function<void(ChildProcess&)> let_go;
    };
    const Case cases[] = {
        {"dropped", [](ChildProcess& child) { ChildProcess gone = std::move(child); }},
        {"assigned over", [](ChildProcess& child) { child = ChildProcess::run([] { return 0; }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Signals sent;
        ChildProcess child = ChildProcess::run(wait_forever, recording(sent));
        const pid_t pid = child.pid();
        c.let_go(child);
        EXPECT_EQ(sent, (Signals{{pid, SIGKILL}}));
        EXPECT_TRUE(reaped(pid)) << "left a zombie";
    }
}

TEST(ChildProcess, TellsHowTheChildEnded)
{
    struct Case {
        const char* what;
        std::function<int()> body;
        ChildEnd end;
    };
    const Case cases[] = {
        {"returns a status", [] { return 3; }, exited_with(3)},
        {"throws", []() -> int { throw std::runtime_error("in the child"); }, exited_with(127)},
        {"is ended by a signal", [] { return ::raise(SIGUSR1); }, killed_by(SIGUSR1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess child = ChildProcess::run(c.body);
        EXPECT_EQ(child.wait(), c.end);
        // Asks again after the reaping: the answer now comes from the stored end, without another
        // waitpid.
        EXPECT_EQ(child.poll(), c.end);
    }
}

// The child ignores SIGTERM, so stop() has to use up its grace and go on to SIGKILL. The two
// recorded signals prove that order.
TEST(ChildProcess, StopKillsAChildThatOutlivesItsGrace)
{
    Pipe ready = make_pipe();
    Signals sent;
    ChildProcess stubborn = ChildProcess::run(
        [&ready]() -> int {
            std::signal(SIGTERM, SIG_IGN);
            if (::write(ready.write.get(), "!", 1) != 1) {
                return 1;
            }
            return wait_forever();
        },
        recording(sent));
    const pid_t pid = stubborn.pid();
    char byte = 0;
    // Waits until the child has set SIGTERM to be ignored. Without this the signal could arrive
    // earlier and end the child, and the result would be SIGTERM instead of SIGKILL.
    ASSERT_EQ(::read(ready.read.get(), &byte, 1), 1) << "the child never got ready";

    // A wait that runs out must leave the child alone, so that stop() still has one to end.
    EXPECT_EQ(stubborn.wait_for(50ms), std::nullopt);
    EXPECT_EQ(stubborn.stop(SIGTERM, 200ms), killed_by(SIGKILL));
    EXPECT_EQ(sent, (Signals{{pid, SIGTERM}, {pid, SIGKILL}}));
}

// Redirects may swap two descriptors: each program descriptor must get what was asked for it,
// not a copy of a descriptor that another redirect had already replaced.
TEST(ChildProcess, AStartedProgramGetsItsArgumentsEnvironmentAndDescriptors)
{
    TempDir temp("child-process");
    const std::filesystem::path in = temp.path() / "in";
    const std::filesystem::path out = temp.path() / "out";
    write_file(in, "a line from the file\n");
    Pipe first = make_pipe();
    Pipe second = make_pipe();
    // These numbers are used twice: the script writes to them by number, and the redirects
    // exchange what they refer to. In the program, `a` leads to the second pipe and `b` to the
    // first.
    const int a = first.write.get();
    const int b = second.write.get();
    // Prints the arguments, a variable that was passed and one that was not, then the line read
    // from standard input. HOME has to show as "unset", since the given environment replaces ours
    // and does not add to it.
    const std::string script =
        "printf '%s|%s|%s|%s|' \"$0\" \"$1\" \"$GREETING\" \"${HOME-unset}\"; read line; "
        "printf '%s' \"$line\"; printf 'sent to a' > /proc/self/fd/" +
        std::to_string(a) + "; printf 'sent to b' > /proc/self/fd/" + std::to_string(b);

    ChildProcess child = ChildProcess::start({
        .path = "/bin/sh",
        .args = {"-c", script, "zero", "one"},
        .environment = std::vector<std::string>{"GREETING=hello there"},
        .redirects = {Redirect::to_file(STDIN_FILENO, in, O_RDONLY),
                      Redirect::to_file(STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC),
                      Redirect::to_fd(b, a), Redirect::to_fd(a, b)},
    });
    // The child must have ended before the pipes are drained, because it holds copies of their
    // write ends. Its few bytes fit into the pipes, so it does not block with nobody reading.
    EXPECT_EQ(child.wait(), exited_with(0));
    EXPECT_EQ(read_file(out), "zero|one|hello there|unset|a line from the file");
    // If the second redirect had copied a descriptor that the first had already replaced, both
    // texts would land in one pipe and the other would be empty.
    EXPECT_EQ(drain(second), "sent to a");
    EXPECT_EQ(drain(first), "sent to b");
}

TEST(ChildProcess, AProgramThatCannotBeStartedExitsWith127)
{
    TempDir temp("child-process");
    const std::filesystem::path not_executable = temp.path() / "plain.txt";
    // The interpreter line makes the contents a valid script, so what keeps it from starting is
    // the missing execute permission.
    write_file(not_executable, "#!/bin/sh\nexit 0\n");
    for (const std::filesystem::path& program : {temp.path() / "missing", not_executable}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(ChildProcess::start({.path = program}).wait(), exited_with(127));
    }
}

} // namespace
} // namespace tavrelle::testing
