#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace tavrelle::dev_cloud {

// The version every sample recipe carries; a client that reports it is up to date.
inline constexpr std::string_view kLatestVersion = "1.0.0";

// A plausible automation recipe for a known platform: where to go and which steps to take.
nlohmann::json sample_recipe(std::string_view platform);

} // namespace tavrelle::dev_cloud
