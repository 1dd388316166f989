/*
 * Reduces a request's Authorization header to a state from which admission and the log word are
 * derived; the origin check is separate and uses neither token nor state.
 */
#include "access.hpp"

#include "app/names/names.hpp"
#include "crypto.hpp"

namespace tavrelle::dev_cloud {

Authorization check_authorization(const std::optional<std::string>& required_token,
                                  const std::optional<std::string>& header)
{
    if (!header) {
        return Authorization::Absent;
    }
    if (!required_token) {
        return Authorization::Unchecked;
    }
    // The whole header is compared, so `bearer x` with a small b is a mismatch.
    return same_secret(*header, "Bearer " + *required_token) ? Authorization::Matched
                                                             : Authorization::Mismatched;
}

bool is_admitted(const std::optional<std::string>& required_token, Authorization state)
{
    // Without a required token, `Absent` and `Unchecked` both pass; with one, a missing header is
    // refused just like a wrong one.
    return !required_token || state == Authorization::Matched;
}

std::string_view authorization_label(Authorization state)
{
    switch (state) {
    case Authorization::Absent:
        return "absent";
    case Authorization::Matched:
        return "matched";
    case Authorization::Mismatched:
        return "mismatched";
    case Authorization::Unchecked:
        return "unchecked";
    }
    return "unchecked";
}

bool is_allowed_origin(std::string_view origin)
{
    return origin == app_origin || origin == development_origin;
}

} // namespace tavrelle::dev_cloud
