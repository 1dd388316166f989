/*
 * Matches a name exactly, including case, against kPlatforms, so "Douyin" is unknown.
 */
#include "platforms.hpp"

#include <algorithm>

namespace tavrelle::dev_cloud {

bool is_known_platform(std::string_view platform)
{
    return std::ranges::find(kPlatforms, platform) != kPlatforms.end();
}

} // namespace tavrelle::dev_cloud
