// tavrelle-bench-launch: times the application against the bare window (bare_window.cpp) from
// outside, on the unchanged executables, with the load probe preloaded into each.
//   - start: from just before the process is forked to the end of its first page load;
//   - memory: PSS of the whole process tree (UI, web and network processes) once loaded;
//     both against two yardsticks, the bare window as WebKit and GTK draw by default and the
//     bare window given the application's rendering choices (--light-rendering);
//   - idle CPU: what the whole tree uses over 30 s of doing nothing, once loaded, against the
//     bare window given the application's rendering choices; the application's with its tray
//     icon up, registered with a StatusNotifierWatcher the launch plays on the session bus;
//   - bridge: 1,000 sequential check_system_idle calls through __TAVRELLE_BRIDGE__, against
//     1,000 round trips of a plain script message that the probe answers natively with the
//     message itself, in the same window, batches of the two taking turns.
// Prints one tab-separated figure per line (see bench/run). Run it on a display, inside a
// private session bus (dbus-run-session).
// Usage: tavrelle-bench-launch PROBE APP BARE [RUNS]
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "figure.hpp"
#include "probed_run.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/window/desktop_bus.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavrelle::bench::print_figure;
using tavrelle::bench::ProbedProgram;
using tavrelle::bench::ProbedRun;

constexpr auto settle = 2s;
constexpr auto idle_window = 30s;

// Checks one answer of each, warms both up, then times 15 batches of 1,000 sequential calls
// of each, the two taking turns so that a busy moment of the machine weighs on both alike.
// Answers {"bridge": [ms, ...], "raw": [ms, ...]}.
constexpr std::string_view round_trip_script = R"JS(
const payload = { thresholdSeconds: 60, reportedIdleSeconds: 30 };
const calls = {
  bridge: () => window.__TAVRELLE_BRIDGE__.invoke('check_system_idle', payload),
  raw: () => window.webkit.messageHandlers.echo.postMessage(payload),
};
const status = await calls.bridge();
const echoed = await calls.raw();
if (status.thresholdSeconds !== 60 || status.isIdle !== false || echoed.thresholdSeconds !== 60) {
  throw new Error('unexpected answers ' + JSON.stringify([status, echoed]));
}
const times = { bridge: [], raw: [] };
for (const call of Object.values(calls)) for (let i = 0; i < 300; i++) await call();
for (let batch = 0; batch < 15; batch++) {
  for (const [name, call] of Object.entries(calls)) {
    const start = performance.now();
    for (let i = 0; i < 1000; i++) await call();
    times[name].push(performance.now() - start);
  }
}
return times;
)JS";

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Percent of one core that the program's whole tree uses while its page sits idle. With a
// `panel`, the program must have put its tray icon up by the end.
double idle_cpu_percent(const ProbedProgram& program,
                        const tavrelle::testing::DesktopBus* panel = nullptr)
{
    auto session = tavrelle::bench::ProbedSession::start(program, settle);
    if (!session) {
        std::cerr << "tavrelle-bench-launch: " << program.program.native() << ": "
                  << session.error() << '\n';
        std::exit(1);
    }
    const auto before = (*session)->tree_cpu_ticks();
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(idle_window);
    const auto ticks = (*session)->tree_cpu_ticks() - before;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    if (panel != nullptr && panel->items().empty()) {
        std::cerr << "tavrelle-bench-launch: " << program.program.native()
                  << ": no tray icon registered with the watcher\n";
        std::exit(1);
    }
    return 100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) /
        elapsed.count();
}

ProbedRun must_run(const ProbedProgram& program, std::string_view script)
{
    auto run = tavrelle::bench::run_probed(program, script, settle);
    if (!run) {
        std::cerr << "tavrelle-bench-launch: " << program.program.native() << ": " << run.error()
                  << " (its output is in " << (program.home / "programs.log").native() << ")\n";
        std::exit(1);
    }
    return *run;
}

void append_batches(std::vector<double>& into, const nlohmann::json& batches)
{
    for (const auto& batch : batches) {
        into.push_back(batch.get<double>());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5) {
        std::cerr << "usage: tavrelle-bench-launch PROBE APP BARE [RUNS]\n";
        return 64;
    }
    const int runs = argc == 5 ? std::atoi(argv[4]) : 5;
    // Orphans of the benchmarked programs come back here to be ended and reaped.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    const tavrelle::testing::TempDir home_dir("tavrelle-bench-");
    const fs::path& home = home_dir.path();
    const fs::path probe = fs::absolute(argv[1]);
    const ProbedProgram app{fs::absolute(argv[2]), {}, probe, home};
    const ProbedProgram bare{fs::absolute(argv[3]), {}, probe, home};
    const ProbedProgram bare_light{fs::absolute(argv[3]), {"--light-rendering"}, probe, home};
    const ProbedProgram app_with_echo{fs::absolute(argv[2]), {}, probe, home, true};
    const std::array<const ProbedProgram*, 3> programs{&app, &bare, &bare_light};

    std::vector<double> start[3];
    std::vector<double> memory[3];
    for (int round = 0; round < runs; ++round) {
        // Rotate the order, so that a drift of the machine weighs on all alike.
        for (std::size_t i = 0; i < programs.size(); ++i) {
            const std::size_t which = (static_cast<std::size_t>(round) + i) % programs.size();
            const ProbedRun run = must_run(*programs[which], {});
            start[which].push_back(run.start_ms);
            memory[which].push_back(static_cast<double>(run.tree_pss_kib) / 1024.0);
        }
    }
    print_figure("cold start, process start to page loaded (yardstick: WebKit's default drawing)",
                 median(start[0]), median(start[1]), "ms", "ratio<=0.70");
    print_figure("cold start, process start to page loaded (yardstick: drawn as ours)",
                 median(start[0]), median(start[2]), "ms", "ratio<=1.05");
    print_figure("memory after load, PSS of the process tree (yardstick: WebKit's default drawing)",
                 median(memory[0]), median(memory[1]), "MiB", "ratio<=0.70");
    print_figure("memory after load, PSS of the process tree (yardstick: drawn as ours)",
                 median(memory[0]), median(memory[2]), "MiB", "ratio<=1.05");
    std::fflush(stdout);

    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        std::cerr << "tavrelle-bench-launch: run it inside dbus-run-session\n";
        return 64;
    }
    tavrelle::testing::DesktopBus panel;
    if (!panel.own(tavrelle::testing::status_notifier_watcher)) {
        std::cerr << "tavrelle-bench-launch: could not own the StatusNotifierWatcher's name\n";
        return 1;
    }
    const double idle_ours = idle_cpu_percent(app, &panel);
    const double idle_bare = idle_cpu_percent(bare_light);
    print_figure("idle CPU over 30 s, % of one core (yardstick: drawn as ours)", idle_ours,
                 idle_bare, "%", "ours<=1", 2);
    std::fflush(stdout);

    std::vector<double> trips[2];
    for (int round = 0; round < runs; ++round) {
        const auto times =
            nlohmann::json::parse(must_run(app_with_echo, round_trip_script).script_result);
        append_batches(trips[0], times.at("bridge"));
        append_batches(trips[1], times.at("raw"));
    }

    print_figure("bridge round trip, 1,000 sequential calls", median(trips[0]), median(trips[1]),
                 "ms", "ratio<=1.10");
    return 0;
}
