// Save + load of a 1 MiB recipe bundle through the dispatch, the way the page's calls arrive,
// against writing the same bytes with fsync and reading them back with plain system calls in
// the same directory. Google Benchmark's table goes to standard error; the medians go to
// standard output as one tab-separated figure (see bench/run).
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/calls/dispatch.hpp"
#include "base/fd_io.hpp"
#include "figure.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t bundle_bytes = 1U << 20U;

// A recipe bundle of 1 MiB as the cloud would send it: JSON with steps, selectors and text.
const std::string& bundle()
{
    static const std::string text = [] {
        std::string steps;
        for (int i = 0; steps.size() < bundle_bytes; ++i) {
            steps += R"({"id":"step-)" + std::to_string(i) +
                R"(","selector":"div.feed > .item:nth-child()" + std::to_string(i % 97) +
                R"() .title","action":"click","note":"点击第一个商品卡片"},)";
        }
        std::string json = R"({"recipe":{"version":"3","algorithm":"hmac-sha256","steps":[)" +
            steps + R"({}]},"signature":"c2lnbmF0dXJl"})";
        json.resize(bundle_bytes - 2);
        return json + "]}";
    }();
    return text;
}

fs::path scratch;

void DispatchSaveLoad(benchmark::State& state)
{
    for (auto _ : state) {
        nlohmann::json save{{"platform", "douyin"}, {"recipeJson", bundle()}};
        const auto saved = tavrelle::dispatch("save_cached_recipe", std::move(save));
        const auto loaded =
            tavrelle::dispatch("load_cached_recipe", nlohmann::json{{"platform", "douyin"}});
        const auto* text = std::get_if<tavrelle::Success>(&loaded);
        if (!std::holds_alternative<tavrelle::Success>(saved) || text == nullptr ||
            text->json.size() < bundle_bytes) {
            state.SkipWithError("the dispatch did not save and load the bundle");
            return;
        }
        benchmark::DoNotOptimize(text->json.data());
    }
}

// The plain way: write the bytes and sync them, then read them into a new string.
bool write_synced(const fs::path& path, std::string_view bytes)
{
    auto out = tavrelle::open_fd(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    return out && tavrelle::write_all(out->get(), bytes) && ::fsync(out->get()) == 0 &&
        out->close();
}

std::string read_back(const fs::path& path)
{
    auto in = tavrelle::open_fd(path, O_RDONLY);
    struct stat status {};
    if (!in || ::fstat(in->get(), &status) != 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    const ssize_t got = ::read(in->get(), bytes.data(), bytes.size());
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

void PlainWriteRead(benchmark::State& state)
{
    const fs::path path = scratch / "plain.json";
    for (auto _ : state) {
        if (!write_synced(path, bundle())) {
            state.SkipWithError("cannot write");
            return;
        }
        const std::string back = read_back(path);
        if (back.size() != bundle_bytes) {
            state.SkipWithError("cannot read");
            return;
        }
        benchmark::DoNotOptimize(back.data());
    }
}

BENCHMARK(DispatchSaveLoad)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWriteRead)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Shows the usual table and keeps the median real time of each benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv)
{
    const tavrelle::testing::TempDir scratch_dir("tavrelle-store-bench-");
    scratch = scratch_dir.path();
    ::setenv("HOME", scratch.c_str(), 1);
    ::unsetenv("USERPROFILE");

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    tavrelle::bench::print_figure("save + load of a 1 MiB bundle",
                                  reporter.medians["DispatchSaveLoad"],
                                  reporter.medians["PlainWriteRead"], "ms", "ratio<=1.5", 2);
    return 0;
}
