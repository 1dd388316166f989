/*
 * Keeps one RestartCap as data on the application object, made on first use by page_restart_cap
 * and deleted by GObject when the application is finalized.
 */
#include "app/shell/restart_cap_gtk.hpp"

#include <chrono>

namespace tavrelle {
namespace {

constexpr const char* cap_key = "tavrelle-page-restart-cap";

} // namespace

RestartCap& page_restart_cap(GApplication* application)
{
    auto* cap = static_cast<RestartCap*>(g_object_get_data(G_OBJECT(application), cap_key));
    if (cap == nullptr) {
        cap = new RestartCap([] { return std::chrono::steady_clock::now(); });
        g_object_set_data_full(G_OBJECT(application), cap_key, cap,
                               [](gpointer data) { delete static_cast<RestartCap*>(data); });
    }
    return *cap;
}

void page_started_by_hand(GApplication* application)
{
    if (application == nullptr) {
        return;
    }
    // Looks without making one: a start by hand before the first page_restart_cap call leaves no
    // trace in the cap made later.
    if (auto* cap = static_cast<RestartCap*>(g_object_get_data(G_OBJECT(application), cap_key))) {
        cap->started_by_hand();
    }
}

} // namespace tavrelle
