#include "app/shell/memory_watch_gtk.hpp"

#include <chrono>
#include <optional>

#include <unistd.h>

#include "app/supervision/descendant_process.hpp"
#include "app/supervision/memory_watch.hpp"

namespace tavrelle {
namespace {

constexpr const char* watch_key = "tavrelle-page-memory-watch";
// WebKit's web process as the kernel names it (15 characters at most). The sandbox puts one or
// two bubblewrap processes between it and this one.
constexpr const char* web_process_name = "WebKitWebProces";

struct PageMemoryWatch {
    MemoryWatchRule rule = page_memory_watch();
    std::optional<DescendantProcess> process;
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

// One look; what to wait for before the next. Until the web process is known, each look searches
// for it: it is there from the first load, and again soon after each restart, so the search,
// which reads every process's stat, runs only then.
std::chrono::milliseconds look_once(PageMemoryWatch& watch)
{
    if (!watch.process || !watch.process->running()) {
        watch.process = DescendantProcess::find(::getpid(), web_process_name);
    }
    std::chrono::milliseconds next = watch.rule.calm_interval;
    if (watch.process) {
        if (const auto resident = watch.process->resident_kib()) {
            const MemoryCheck check = check_resident(*resident, watch.rule);
            if (check.end && watch.process->end()) {
                watch.ended = true;
                watch.process.reset();
            }
            next = check.next;
        } else {
            watch.process.reset();
        }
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
        watch.process.reset();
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
