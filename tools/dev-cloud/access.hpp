#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrelle::dev_cloud {

enum class Authorization {
    Absent,     // no Authorization header
    Matched,    // the header is "Bearer " + the required token
    Mismatched, // a token is required and the header is anything else
    Unchecked,  // a header came but no token is required
};

// Classifies a request's Authorization header against the required token (if any); the
// comparison takes the same time wherever the texts differ.
Authorization check_authorization(const std::optional<std::string>& required_token,
                                  const std::optional<std::string>& header);

// Whether a request in this state may reach the recipe endpoints.
bool is_admitted(const std::optional<std::string>& required_token, Authorization state);

// The word that the request log records for the state; never the token.
std::string_view authorization_label(Authorization state);

// Only the desktop page's own origin and the page's development server may read replies.
bool is_allowed_origin(std::string_view origin);

} // namespace tavrelle::dev_cloud
