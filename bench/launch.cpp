// tavrelle-bench-launch: times the application against the bare window (bare_window.cpp) from
// outside, on the unchanged executables, with the load probe preloaded into both.
//   - start: from just before the process is forked to the end of its first page load;
//   - memory: PSS of the whole process tree (UI, web and network processes) once loaded;
//   - bridge: 1,000 sequential check_system_idle calls through __TAVRELLE_BRIDGE__, against
//     1,000 round trips of a plain script message that the probe answers natively with the
//     message itself, in the same window, batches of the two taking turns.
// Prints one tab-separated figure per line (see bench/run). Run it on a display.
// Usage: tavrelle-bench-launch PROBE APP BARE [RUNS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <sys/prctl.h>

#include <nlohmann/json.hpp>

#include "probed_run.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavrelle::bench::ProbedProgram;
using tavrelle::bench::ProbedRun;

constexpr auto settle = 2s;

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

void print_figure(std::string_view label, double ours, double baseline, std::string_view unit,
                  std::string_view goal)
{
    std::printf("figure\t%.*s\t%.1f\t%.1f\t%.*s\t%.*s\n", static_cast<int>(label.size()),
                label.data(), ours, baseline, static_cast<int>(unit.size()), unit.data(),
                static_cast<int>(goal.size()), goal.data());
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

    std::string home_pattern = (fs::temp_directory_path() / "tavrelle-bench-XXXXXX").native();
    if (::mkdtemp(home_pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path home = home_pattern;
    const fs::path probe = fs::absolute(argv[1]);
    const ProbedProgram app{fs::absolute(argv[2]), {}, probe, home};
    const ProbedProgram bare{fs::absolute(argv[3]), {}, probe, home};
    const ProbedProgram app_with_echo{fs::absolute(argv[2]), {}, probe, home, true};

    std::vector<double> start[2];
    std::vector<double> memory[2];
    for (int round = 0; round < runs; ++round) {
        // Alternate the order, so that a drift of the machine weighs on both alike.
        for (int i = 0; i < 2; ++i) {
            const int which = (round + i) % 2;
            const ProbedRun run = must_run(which == 0 ? app : bare, {});
            start[which].push_back(run.start_ms);
            memory[which].push_back(static_cast<double>(run.tree_pss_kib) / 1024.0);
        }
    }
    print_figure("cold start, process start to page loaded", median(start[0]), median(start[1]),
                 "ms", "ratio<=1.05");
    print_figure("memory after load, PSS of the process tree", median(memory[0]), median(memory[1]),
                 "MiB", "ratio<=1.05");
    std::fflush(stdout);

    std::vector<double> trips[2];
    for (int round = 0; round < runs; ++round) {
        const auto times =
            nlohmann::json::parse(must_run(app_with_echo, round_trip_script).script_result);
        append_batches(trips[0], times.at("bridge"));
        append_batches(trips[1], times.at("raw"));
    }
    fs::remove_all(home);

    print_figure("bridge round trip, 1,000 sequential calls", median(trips[0]), median(trips[1]),
                 "ms", "ratio<=1.10");
    return 0;
}
