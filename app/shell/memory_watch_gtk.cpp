#include "app/shell/memory_watch_gtk.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include <unistd.h>

#include "app/supervision/descendant_process.hpp"
#include "app/supervision/memory_watch.hpp"

namespace tavrelle {
namespace {

constexpr const char* watch_key = "tavrelle-page-memory-watch";
// WebKit's web process as the kernel names it (15 characters at most). The sandbox puts one or
// two bubblewrap processes between it and this one.
constexpr const char* web_process_name = "WebKitWebProces";

// How long a list of the web processes is trusted: the engine may start another beside the one
// it has (a restart starts one, and the list is renewed when one ends), and a search costs a few
// milliseconds.
constexpr gint64 search_again_us = 30 * G_USEC_PER_SEC;

struct PageMemoryWatch {
    MemoryWatchRule rule = page_memory_watch();
    std::vector<DescendantProcess> processes;
    gint64 searched_at = 0;
    bool ended = false;
    guint source = 0;

    PageMemoryWatch() = default;
    PageMemoryWatch(const PageMemoryWatch&) = delete;
    PageMemoryWatch& operator=(const PageMemoryWatch&) = delete;
    ~PageMemoryWatch()
    {
        if (source != 0) {
            g_source_remove(source);
        }
    }
};

void look_again(PageMemoryWatch& watch, std::chrono::milliseconds after);

// One look at every web process of ours; what to wait for before the next. The list is renewed
// when it is empty, when one of them has ended and every 30 seconds: the processes are there from
// the first load, and again soon after each restart.
std::chrono::milliseconds look_once(PageMemoryWatch& watch)
{
    const gint64 now = g_get_monotonic_time();
    const bool one_ended = std::ranges::any_of(
        watch.processes, [](const DescendantProcess& process) { return !process.running(); });
    if (watch.processes.empty() || one_ended || now - watch.searched_at >= search_again_us) {
        watch.processes = DescendantProcess::find_all(::getpid(), web_process_name);
        watch.searched_at = now;
    }
    std::chrono::milliseconds next = watch.rule.calm_interval;
    for (const DescendantProcess& process : watch.processes) {
        const auto resident = process.resident_kib();
        if (!resident) {
            continue;
        }
        const MemoryCheck check = check_resident(*resident, watch.rule);
        if (check.end && process.end()) {
            watch.ended = true;
        }
        next = std::min(next, check.next);
    }
    return next;
}

// GLib calls this from C: no exception may leave it. A look that failed is tried again.
gboolean look(gpointer data)
{
    auto& watch = *static_cast<PageMemoryWatch*>(data);
    watch.source = 0;
    std::chrono::milliseconds next = watch.rule.calm_interval;
    try {
        next = look_once(watch);
    } catch (...) {
        watch.processes.clear();
    }
    look_again(watch, next);
    return G_SOURCE_REMOVE;
}

void look_again(PageMemoryWatch& watch, std::chrono::milliseconds after)
{
    watch.source = g_timeout_add(static_cast<guint>(after.count()), look, &watch);
}

PageMemoryWatch* watch_of(WebKitWebView* view)
{
    return static_cast<PageMemoryWatch*>(g_object_get_data(G_OBJECT(view), watch_key));
}

} // namespace

void watch_page_memory(WebKitWebView* view)
{
    if (watch_of(view) != nullptr) {
        return;
    }
    auto* watch = new PageMemoryWatch();
    g_object_set_data_full(G_OBJECT(view), watch_key, watch,
                           [](gpointer data) { delete static_cast<PageMemoryWatch*>(data); });
    look_again(*watch, watch->rule.calm_interval);
}

bool take_memory_end(WebKitWebView* view)
{
    PageMemoryWatch* watch = watch_of(view);
    if (watch == nullptr || !watch->ended) {
        return false;
    }
    watch->ended = false;
    return true;
}

} // namespace tavrelle
