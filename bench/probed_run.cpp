#include "probed_run.hpp"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <ctime>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/fd_io.hpp"
#include "base/os_error.hpp"
#include "base/unique_fd.hpp"
#include "tests/support/process_tree.hpp"

extern char** environ;

namespace tavrelle::bench {

namespace {

using namespace std::chrono_literals;
using testing::cpu_ticks;
using testing::dirty_kib;
using testing::private_kib;
using testing::process_name;
using testing::process_tree;
using testing::pss_kib;

constexpr int report_fd = 3;
constexpr int script_fd = 4;
constexpr auto load_timeout = 60s;
constexpr auto script_timeout = 120s;

std::int64_t monotonic_ns()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

std::expected<Pipe, std::string> make_pipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::unexpected("pipe: " + os_error_text(errno));
    }
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The environment of the benchmarked program: ours, with its own HOME, the probe preloaded (and
// told whether to add its echo channel) and the accessibility bus left alone (there is none on
// the virtual display).
std::vector<std::string> child_environment(const ProbedProgram& program)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        if (!text.starts_with("HOME=") && !text.starts_with("LD_PRELOAD=") &&
            !text.starts_with("GTK_A11Y=") && !text.starts_with("NO_AT_BRIDGE=") &&
            !text.starts_with("TAVRELLE_PROBE_ECHO=")) {
            env.emplace_back(text);
        }
    }
    env.push_back("HOME=" + program.home.native());
    env.push_back("LD_PRELOAD=" + program.probe.native());
    env.emplace_back("GTK_A11Y=none");
    env.emplace_back("NO_AT_BRIDGE=1");
    if (program.echo) {
        env.emplace_back("TAVRELLE_PROBE_ECHO=1");
    }
    return env;
}

// Reads one line from the probe, waiting at most `timeout`.
class ProbeReader {
public:
    explicit ProbeReader(int fd)
        : fd_(fd)
    {
    }

    std::expected<std::string, std::string> line(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) {
                return std::unexpected(std::string("the program did not report in time"));
            }
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
                return std::unexpected("poll: " + os_error_text(errno));
            }
            char chunk[4096];
            const ssize_t got = ::read(fd_, chunk, sizeof chunk);
            if (got == 0) {
                return std::unexpected(std::string("the program ended before it reported"));
            }
            if (got > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(got));
            }
        }
    }

private:
    int fd_;
    std::string buffer_;
};

// Ends the program, then whatever of its tree outlives it, and reaps them all. As a subreaper
// this process inherits the orphans, so every process it signals here is one it started.
void end_program(testing::ChildProcess& program)
{
    (void)program.stop(SIGTERM, 5s);
    // WebKit's own processes leave by themselves once the program is gone; give them a moment.
    std::this_thread::sleep_for(300ms);
    for (const pid_t left : process_tree(::getpid())) {
        if (left != ::getpid()) {
            ::kill(left, SIGKILL);
        }
    }
    int status = 0;
    while (::waitpid(-1, &status, 0) > 0 || errno == EINTR) {}
}

// One reading of every process in the tree under `root`, added up.
std::uint64_t sum_over_tree(pid_t root, std::uint64_t (*reading)(pid_t))
{
    std::uint64_t total = 0;
    for (const pid_t pid : process_tree(root)) {
        total += reading(pid);
    }
    return total;
}

} // namespace

struct ProbedSession::Channels {
    UniqueFd report;
    UniqueFd script;
    ProbeReader reader;

    Channels(UniqueFd report_read, UniqueFd script_write)
        : report(std::move(report_read))
        , script(std::move(script_write))
        , reader(report.get())
    {
    }
};

ProbedSession::ProbedSession(testing::ChildProcess program, std::unique_ptr<Channels> channels)
    : program_(std::move(program))
    , channels_(std::move(channels))
{
}

ProbedSession::~ProbedSession()
{
    channels_->script = UniqueFd();
    end_program(program_);
}

std::expected<std::unique_ptr<ProbedSession>, std::string>
ProbedSession::start(const ProbedProgram& program, std::chrono::milliseconds settle)
{
    auto report = make_pipe();
    auto script_pipe = make_pipe();
    if (!report || !script_pipe) {
        return std::unexpected(report ? script_pipe.error() : report.error());
    }
    // The pipes close on exec, so only their copies on the probe's descriptors reach the
    // program. Its chatter goes to a log beside its HOME rather than into the figures.
    const std::filesystem::path log = program.home / "programs.log";
    constexpr int append = O_WRONLY | O_CREAT | O_APPEND;
    const testing::Program started{
        .path = program.program,
        .args = program.args,
        .environment = child_environment(program),
        .redirects = {testing::Redirect::to_file(STDOUT_FILENO, log, append),
                      testing::Redirect::to_file(STDERR_FILENO, log, append),
                      testing::Redirect::to_fd(report_fd, report->write.get()),
                      testing::Redirect::to_fd(script_fd, script_pipe->read.get())},
    };

    const std::int64_t spawned_ns = monotonic_ns();
    testing::ChildProcess child;
    try {
        child = testing::ChildProcess::start(started);
    } catch (const std::runtime_error& error) {
        return std::unexpected(std::string(error.what()));
    }
    report->write = UniqueFd();
    script_pipe->read = UniqueFd();
    std::unique_ptr<ProbedSession> session(new ProbedSession(
        std::move(child),
        std::make_unique<Channels>(std::move(report->read), std::move(script_pipe->write))));

    auto loaded = session->channels_->reader.line(load_timeout);
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    std::int64_t loaded_ns = 0;
    const std::string_view text = *loaded;
    if (!text.starts_with("loaded ") ||
        std::from_chars(text.data() + 7, text.data() + text.size(), loaded_ns).ec != std::errc{}) {
        return std::unexpected("unexpected report: " + *loaded);
    }
    session->start_ms_ = static_cast<double>(loaded_ns - spawned_ns) / 1e6;
    std::this_thread::sleep_for(settle);
    return session;
}

std::uint64_t ProbedSession::tree_pss_kib() const
{
    return sum_over_tree(program_.pid(), pss_kib);
}

std::uint64_t ProbedSession::tree_dirty_kib() const
{
    return sum_over_tree(program_.pid(), dirty_kib);
}

std::uint64_t ProbedSession::tree_private_kib() const
{
    return sum_over_tree(program_.pid(), private_kib);
}

std::string ProbedSession::tree_private_text() const
{
    std::string text;
    for (const pid_t pid : process_tree(program_.pid())) {
        text += process_name(pid) + " " + std::to_string(private_kib(pid) / 1024) +
            " MiB private (" + std::to_string(dirty_kib(pid) / 1024) + " written), " +
            std::to_string(pss_kib(pid) / 1024) + " MiB PSS; ";
    }
    return text;
}

std::uint64_t ProbedSession::tree_cpu_ticks() const
{
    return sum_over_tree(program_.pid(), cpu_ticks);
}

std::expected<std::string, std::string> ProbedSession::run(std::string_view script,
                                                           std::chrono::milliseconds timeout)
{
    std::string framed(script);
    framed.push_back('\0');
    if (!write_all(channels_->script.get(), framed)) {
        return std::unexpected(std::string("cannot hand the script over"));
    }
    auto result = channels_->reader.line(timeout);
    if (!result) {
        return std::unexpected(result.error());
    }
    if (!result->starts_with("result ")) {
        return std::unexpected("the script failed: " + *result);
    }
    return result->substr(7);
}

std::expected<ProbedRun, std::string>
run_probed(const ProbedProgram& program, std::string_view script, std::chrono::milliseconds settle)
{
    auto session = ProbedSession::start(program, settle);
    if (!session) {
        return std::unexpected(session.error());
    }
    ProbedRun run{(*session)->start_ms(), (*session)->tree_pss_kib(), {}};
    if (!script.empty()) {
        auto result = (*session)->run(script, script_timeout);
        if (!result) {
            return std::unexpected(result.error());
        }
        run.script_result = std::move(*result);
    }
    return run;
}

} // namespace tavrelle::bench
