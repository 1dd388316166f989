#pragma once

#include <array>
#include <string_view>

namespace tavrelle::dev_cloud {

// The platforms the desktop page keeps recipes for, in the page's order.
inline constexpr std::array<std::string_view, 4> kPlatforms{"douyin", "xiaohongshu", "channels",
                                                            "bilibili"};

bool is_known_platform(std::string_view platform);

} // namespace tavrelle::dev_cloud
