#include "app/shell/memory_watch_gtk.hpp"

#include <unistd.h>

#include "app/supervision/memory_watcher.hpp"

namespace tavrelle {
namespace {

constexpr const char* memory_watch_key = "tavrelle-page-memory-watch";
// WebKit's web process as the kernel names it (15 characters at most). The sandbox puts one or
// two bubblewrap processes between it and this one.
constexpr const char* web_process_name = "WebKitWebProces";

MemoryWatcher* watch_of(WebKitWebView* view)
{
    return static_cast<MemoryWatcher*>(g_object_get_data(G_OBJECT(view), memory_watch_key));
}

} // namespace

void watch_page_memory(WebKitWebView* view)
{
    if (watch_of(view) != nullptr) {
        return;
    }
    g_object_set_data_full(G_OBJECT(view), memory_watch_key,
                           new MemoryWatcher(::getpid(), web_process_name, page_memory_watch()),
                           [](gpointer data) { delete static_cast<MemoryWatcher*>(data); });
}

bool take_memory_end(WebKitWebView* view)
{
    MemoryWatcher* watch = watch_of(view);
    return watch != nullptr && watch->take_ended();
}

} // namespace tavrelle
