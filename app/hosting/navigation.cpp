/*
 * Decides by plain text comparison, without parsing or normalising addresses, what the web view
 * may do.
 */
#include "app/hosting/navigation.hpp"

namespace tavrelle {

bool stays_within_origin(std::string_view uri, std::string_view origin)
{
    // The comparison is exact, so a different letter case or an added port counts as another
    // origin.
    if (!uri.starts_with(origin)) {
        return false;
    }
    // The origin must end where the URI's authority ends: "tavrelle://app" does not contain
    // "tavrelle://application/" or "tavrelle://app.example/", nor "tavrelle://app@elsewhere/".
    const std::string_view rest = uri.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

PageVerdict judge_page_request(PageRequest request, std::optional<std::string_view> uri,
                               std::string_view origin)
{
    switch (request) {
    case PageRequest::Response:
        return PageVerdict::Allow;
    case PageRequest::NewWindow:
        return PageVerdict::Ignore;
    case PageRequest::Navigation:
        break;
    }
    // A missing address is tested first, so the optional is read only when it holds one.
    return uri && stays_within_origin(*uri, origin) ? PageVerdict::Allow : PageVerdict::Ignore;
}

// Without "://" the result is empty; otherwise it is a view into `origin` and must not outlive
// that text.
std::string_view scheme_of(std::string_view origin)
{
    const std::size_t end = origin.find("://");
    return end == std::string_view::npos ? std::string_view{} : origin.substr(0, end);
}

} // namespace tavrelle
