#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrelle {

// The longest reason failure_reason gives, in code points.
inline constexpr std::size_t failure_reason_limit = 48;

// The short Chinese reason a person reads for the failure text the page reports for one
// platform's sync: the web engine's own words for a network failure ("Load failed",
// "Failed to fetch", "NetworkError when attempting to fetch resource."), a timeout, an HTTP
// status ("HTTP 401"), a reply that is no JSON, a refused certificate or a refused bundle
// become a fixed phrase; a Chinese text of the page's own is kept; any other text is kept
// behind "其他错误：". Always plain text (see plain_text), at most failure_reason_limit code
// points.
std::string failure_reason(std::string_view reported);

} // namespace tavrelle
