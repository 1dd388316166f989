#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "options.hpp"

namespace tavrelle::dev_cloud {

// The signed text of a recipe: compact JSON with every object's keys sorted.
std::string canonical_json(const nlohmann::json& recipe);

// Wraps a recipe into a bundle: the recipe, the HMAC-SHA256 of its canonical JSON under `key`
// as hex, and the algorithm label. A misbehaviour may drop the signature or change the label.
nlohmann::json signed_bundle(nlohmann::json recipe, std::string_view key,
                             std::optional<Misbehaviour> misbehaviour);

} // namespace tavrelle::dev_cloud
