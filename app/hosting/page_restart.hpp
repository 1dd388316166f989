#pragma once

#include <string>
#include <string_view>

namespace tavrelle {

// Why the page's web process ended without being asked to.
enum class PageEnd {
    crashed,               // a fault, or a kill from outside (the kernel's out-of-memory killer)
    exceeded_memory_limit, // the engine ended it for growing past page_memory_limit
};

// Whether the page, loaded again, resumes a remembered connection by itself.
enum class PageResume {
    resume,
    hold, // it ended too often of late; the user starts it again
};

// The address that loads the page again after its web process ended: the start address with a
// fragment that names why (page_restart_fragment and its reasons in app/names/names.hpp), which the
// page reads to say so on the first line of its log. A held page is told only that it is held,
// which is what its log and its start must heed.
std::string restart_url(std::string_view start_url, PageEnd why,
                        PageResume resume = PageResume::resume);

} // namespace tavrelle
