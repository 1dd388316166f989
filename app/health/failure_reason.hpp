#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrelle {

// The longest reason failure_reason gives, in code points.
inline constexpr std::size_t failure_reason_limit = 48;

// The reasons of a failed sync in the user's language: the shell fills them from its message
// catalogue, tests with texts of their own. A format names what it takes in braces: {status},
// the HTTP status; {text}, what the page reported.
struct ReasonTexts {
    std::string unreachable;           // the cloud cannot be reached
    std::string untrusted_certificate; // its certificate, or the TLS handshake, was refused
    std::string timed_out;             // the request took too long
    std::string aborted;               // the request was aborted
    std::string unreadable_reply;      // the reply is no JSON, or no bytes
    std::string bundle_refused;        // a bundle failed the page's check
    std::string token_refused;         // HTTP 401 or 403; {status}
    std::string no_recipe_endpoint;    // HTTP 404; {status}
    std::string cloud_timed_out;       // HTTP 408 or 504; {status}
    std::string too_many_requests;     // HTTP 429; {status}
    std::string cloud_failed;          // any other HTTP 5xx; {status}
    std::string unexpected_status;     // any other status; {status}
    std::string other;                 // an engine's text we do not know; {text}
    std::string unknown;               // nothing was reported

    friend bool operator==(const ReasonTexts&, const ReasonTexts&) = default;
};

// The short reason a person reads for the failure text the page reports for one platform's
// sync: the web engine's own words for a network failure ("Load failed", "Failed to fetch",
// "NetworkError when attempting to fetch resource."), a timeout, an HTTP status ("HTTP 401"), a
// reply that is no JSON, a refused certificate or a refused bundle become a phrase of `texts`; a
// Chinese text of the page's own is kept as it is, since the page speaks Chinese only; any other
// text is kept inside `texts.other`. Always plain text (see plain_text), at most
// failure_reason_limit code points.
std::string failure_reason(std::string_view reported, const ReasonTexts& texts);

} // namespace tavrelle
