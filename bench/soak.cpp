// tavrelle-bench-soak: a day of syncing in minutes. Drives SYNCS syncs of the four platforms
// through the real window against a development cloud, by the page's own sync button (the
// daemon's sync, without waiting 15 minutes between two), with the load probe preloaded, and
// prints figures in the form of tavrelle-bench-launch:
//   - PSS of the process tree after the last sync against after the 500th, and its private
//     memory and the memory it has written likewise: PSS and private memory also move when other
//     programs start or end that map the same libraries (private memory counts a library's
//     clean pages while no other process maps them), written memory only with what the tree
//     itself holds. The first few hundred syncs are the script heap and the engine's caches
//     finding their size; what follows is what weeks of syncing would add;
//   - lines in the panel's log (it keeps the newest 80);
//   - files left under the workspace root other than the four cache files;
//   - time per sync, against four plain fetches of the same bundles from the page.
// Usage: tavrelle-bench-soak PROBE APP CLOUD_BASE TOKEN [SYNCS]
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <thread>

#include <sys/prctl.h>

#include <nlohmann/json.hpp>

#include "figure.hpp"
#include "probed_run.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavrelle::bench::print_figure;
using tavrelle::bench::ProbedProgram;
using tavrelle::bench::ProbedSession;

constexpr int warm_syncs = 500;
constexpr int fetch_rounds = 200;
constexpr int trace_step = 250;
constexpr auto settle = 2s;
// Before each of the two weighings the page sits idle this long, so that neither falls in the
// middle of a sync's work and both weigh the page at rest.
constexpr auto idle_before_weighing = 10s;
constexpr auto script_timeout = 3600s;

// Watches the log and clicks through the panel. Every message the panel logs adds one text node
// to the log, which the observer counts: a sync of the four platforms adds four.
constexpr std::string_view setup_script = R"JS(
const byId = (id) => document.getElementById(id);
const log = byId('log-output');
const soak = (window.__tavrelleSoak = { records: 0, waiting: null, failed: 0 });
new MutationObserver((records) => {
  for (const record of records) soak.records += record.addedNodes.length;
  if (soak.waiting && soak.records >= soak.waiting.until) {
    const { resolve } = soak.waiting;
    soak.waiting = null;
    resolve();
  }
}).observe(log, { childList: true, characterData: true, subtree: true });
soak.logged = (count) => new Promise((resolve) => {
  soak.waiting = { until: soak.records + count, resolve };
});
soak.sync = async () => {
  const done = soak.logged(4);
  byId('btn-sync-recipes').click();
  await done;
  const newest = log.textContent.split('\n').slice(0, 4);
  if (!newest.every((line) => line.includes('配方同步完成'))) soak.failed += 1;
};
byId('api-base-input').value = BASE;
byId('token-input').value = TOKEN;
const started = soak.logged(5);
byId('btn-start').click();
await started;
const stopped = soak.logged(1);
byId('btn-stop').click();
await stopped;
return { records: soak.records, newest: log.textContent.split('\n').slice(0, 6) };
)JS";

constexpr std::string_view sync_script = R"JS(
const soak = window.__tavrelleSoak;
const begin = performance.now();
for (let i = 0; i < COUNT; i++) await soak.sync();
const ms = performance.now() - begin;
return { ms, failed: soak.failed, lines: document.getElementById('log-output').textContent.split('\n').length };
)JS";

// The cloud's share of a sync: the same four requests, made by the page with fetch alone.
constexpr std::string_view fetch_script = R"JS(
const platforms = ['douyin', 'xiaohongshu', 'channels', 'bilibili'];
const headers = { 'Content-Type': 'application/json', Authorization: `Bearer ${TOKEN}` };
const begin = performance.now();
for (let i = 0; i < COUNT; i++) {
  for (const platform of platforms) {
    const reply = await fetch(`${BASE}/api/local-assistant/recipes/latest?platform=${platform}`,
                              { headers });
    await reply.json();
  }
}
return { ms: performance.now() - begin };
)JS";

std::string replace_all(std::string text, std::string_view name, std::string_view value)
{
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size())) {
        text.replace(at, name.size(), value);
    }
    return text;
}

[[noreturn]] void fail(std::string_view what)
{
    std::cerr << "tavrelle-bench-soak: " << what << '\n';
    std::exit(1);
}

nlohmann::json must_run(ProbedSession& session, const std::string& script)
{
    auto result = session.run(script, script_timeout);
    if (!result) {
        fail(result.error());
    }
    return nlohmann::json::parse(*result);
}

struct WorkspaceFiles {
    std::vector<std::string> strays; // not a cache file
    std::vector<std::string> missing_caches;
};

// The files under the workspace root, beside each platform's cache file.
WorkspaceFiles workspace_files(const fs::path& root)
{
    std::set<std::string> caches;
    for (const char* platform : {"douyin", "xiaohongshu", "channels", "bilibili"}) {
        caches.insert("_recipes/" + std::string(platform) + ".json");
    }
    const std::set<std::string> expected = caches;
    WorkspaceFiles files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
        const std::string relative = entry.path().lexically_relative(root).generic_string();
        caches.erase(relative);
        if (!entry.is_directory() && !expected.contains(relative)) {
            files.strays.push_back(relative);
        }
    }
    files.missing_caches.assign(caches.begin(), caches.end());
    return files;
}

double mib(std::uint64_t kib)
{
    return static_cast<double>(kib) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || argc > 6) {
        std::cerr << "usage: tavrelle-bench-soak PROBE APP CLOUD_BASE TOKEN [SYNCS]\n";
        return 64;
    }
    const int syncs = argc == 6 ? std::atoi(argv[5]) : 4000;
    if (syncs <= warm_syncs) {
        fail("SYNCS must be more than " + std::to_string(warm_syncs));
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const tavrelle::testing::TempDir home_dir("tavrelle-soak-");
    const fs::path& home = home_dir.path();
    const std::string base = nlohmann::json(std::string(argv[3])).dump();
    const std::string token = nlohmann::json(std::string(argv[4])).dump();
    const auto with_names = [&](std::string_view script, int count) {
        return replace_all(
            replace_all(replace_all(std::string(script), "BASE", base), "TOKEN", token), "COUNT",
            std::to_string(count));
    };

    nlohmann::json last;
    nlohmann::json fetched;
    std::uint64_t warm_pss = 0;
    std::uint64_t last_pss = 0;
    std::uint64_t warm_private = 0;
    std::uint64_t last_private = 0;
    std::uint64_t warm_dirty = 0;
    std::uint64_t last_dirty = 0;
    {
        auto session =
            ProbedSession::start({fs::absolute(argv[2]), {}, fs::absolute(argv[1]), home}, settle);
        if (!session) {
            fail(session.error());
        }
        const auto setup = must_run(**session, with_names(setup_script, 0));
        if (setup.at("records") != 6) {
            fail("the panel logged otherwise than expected: " + setup.dump());
        }
        must_run(**session, with_names(sync_script, warm_syncs));
        std::this_thread::sleep_for(idle_before_weighing);
        warm_pss = (*session)->tree_pss_kib();
        warm_private = (*session)->tree_private_kib();
        warm_dirty = (*session)->tree_dirty_kib();
        std::cerr << "tavrelle-bench-soak: after sync " << warm_syncs << ": "
                  << (*session)->tree_private_text() << '\n';
        // In steps, each weighed on standard error, so that a growth shows its shape: a
        // climb that levels off is a heap finding its size, a steady climb is a leak.
        double sync_ms = 0;
        for (int done = warm_syncs; done < syncs;) {
            const int step = std::min(trace_step, syncs - done);
            last = must_run(**session, with_names(sync_script, step));
            sync_ms += last.at("ms").get<double>();
            done += step;
            std::cerr << "tavrelle-bench-soak: after sync " << done << ": "
                      << (*session)->tree_private_text() << '\n';
        }
        last["ms"] = sync_ms;
        std::this_thread::sleep_for(idle_before_weighing);
        last_pss = (*session)->tree_pss_kib();
        last_private = (*session)->tree_private_kib();
        last_dirty = (*session)->tree_dirty_kib();
        fetched = must_run(**session, with_names(fetch_script, fetch_rounds));
    }
    if (last.at("failed") != 0) {
        fail("syncs failed: " + last.dump());
    }
    const auto files = workspace_files(home / ".tavrelle-desktop/workspaces");
    if (!files.missing_caches.empty()) {
        fail("no cache file " + files.missing_caches.front() + " after the syncs");
    }
    for (const auto& stray : files.strays) {
        std::cerr << "tavrelle-bench-soak: left under the workspace root: " << stray << '\n';
    }

    const std::string runs = std::to_string(syncs);
    const std::string yardstick = " (yardstick: after sync " + std::to_string(warm_syncs) + ")";
    print_figure("soak: PSS of the process tree after sync " + runs + yardstick, mib(last_pss),
                 mib(warm_pss), "MiB", "ratio<=1.05");
    print_figure("soak: private memory of the process tree after sync " + runs + yardstick,
                 mib(last_private), mib(warm_private), "MiB", "ratio<=1.05");
    print_figure("soak: memory the process tree has written after sync " + runs + yardstick,
                 mib(last_dirty), mib(warm_dirty), "MiB", "ratio<=1.05");
    print_figure("soak: lines in the panel's log after " + runs + " syncs",
                 last.at("lines").get<double>(), 80, "lines", "ratio==1", 0);
    print_figure("soak: stray files under the workspace root (besides 4 cache files)",
                 static_cast<double>(files.strays.size()), 0, "files", "ours<=0", 0);
    print_figure("soak: time per sync of the four platforms (yardstick: the 4 fetches alone)",
                 last.at("ms").get<double>() / (syncs - warm_syncs),
                 fetched.at("ms").get<double>() / fetch_rounds, "ms", "none", 2);
    return 0;
}
