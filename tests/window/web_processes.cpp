/*
 * Filters this process's descendants by name and then by resident memory.
 */
#include "tests/window/web_processes.hpp"

#include <unistd.h>

#include "tests/support/process_tree.hpp"

namespace tavrelle::testing {

std::vector<pid_t> web_processes()
{
    std::vector<pid_t> found;
    for (const pid_t pid : process_tree(::getpid())) {
        // The name stops at `WebKitWebProces` because Linux keeps only 15 characters of it.
        if (process_name(pid).starts_with("WebKitWebProces") && rss_kib(pid) > 0) {
            found.push_back(pid);
        }
    }
    return found;
}

} // namespace tavrelle::testing
