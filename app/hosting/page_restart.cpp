#include "app/hosting/page_restart.hpp"

#include "app/names/names.hpp"

namespace tavrelle {

std::string restart_url(std::string_view start_url, PageEnd why, PageResume resume)
{
    std::string_view reason = why == PageEnd::exceeded_memory_limit ? page_restart_reason_memory
                                                                    : page_restart_reason_crashed;
    if (resume == PageResume::hold) {
        reason = page_restart_reason_repeated;
    }
    // A fragment is the page's own business: a server never sees it, and the address stays
    // within the page's origin.
    std::string url(start_url.substr(0, start_url.find('#')));
    url += '#';
    url += page_restart_fragment;
    url += '=';
    url += reason;
    return url;
}

} // namespace tavrelle
