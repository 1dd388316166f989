// tavrelle-bench-launch: times the application against the bare window (bare_window.cpp) from
// outside, on the unchanged executables, with the load probe preloaded into both.
//   - start: from just before the process is forked to the end of its first page load;
//   - memory: PSS of the whole process tree (UI, web and network processes) once loaded;
//   - bridge: 1,000 sequential check_system_idle calls through __TAVRELLE_BRIDGE__, against
//     1,000 round trips of a plain script message answered natively with the message itself.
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

// Warms up, then times five batches of 1,000 sequential calls; answers the batch times in ms.
std::string round_trip_script(std::string_view call, std::string_view check)
{
    std::string script = "const call = ";
    script += call;
    script += R"JS(;
const payload = { thresholdSeconds: 60, reportedIdleSeconds: 30 };
const first = await call(payload);
if (!()JS";
    script += check;
    script += R"JS()) throw new Error('unexpected answer ' + JSON.stringify(first));
for (let i = 0; i < 200; i++) await call(payload);
const times = [];
for (let batch = 0; batch < 5; batch++) {
  const start = performance.now();
  for (let i = 0; i < 1000; i++) await call(payload);
  times.push(performance.now() - start);
}
return times;
)JS";
    return script;
}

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

void append_batches(std::vector<double>& into, const std::string& json)
{
    for (const auto& batch : nlohmann::json::parse(json)) {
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
    const ProbedProgram bare_echo{fs::absolute(argv[3]), {"--echo"}, probe, home};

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
    const std::string bridge = round_trip_script(
        "(payload) => window.__TAVRELLE_BRIDGE__.invoke('check_system_idle', payload)",
        "first.thresholdSeconds === 60 && first.isIdle === false");
    const std::string echo = round_trip_script(
        "(payload) => window.webkit.messageHandlers.echo.postMessage(payload)",
        "first.thresholdSeconds === 60");
    std::vector<double> trips[2];
    for (int round = 0; round < runs; ++round) {
        append_batches(trips[0], must_run(app, bridge).script_result);
        append_batches(trips[1], must_run(bare_echo, echo).script_result);
    }
    fs::remove_all(home);

    print_figure("bridge round trip, 1,000 sequential calls", median(trips[0]), median(trips[1]),
                 "ms", "ratio<=1.10");
    print_figure("cold start, process start to page loaded", median(start[0]), median(start[1]),
                 "ms", "ratio<=1.05");
    print_figure("memory after load, PSS of the process tree", median(memory[0]),
                 median(memory[1]), "MiB", "ratio<=1.05");
    return 0;
}
