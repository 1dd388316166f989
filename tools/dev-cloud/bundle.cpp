#include "bundle.hpp"

#include "crypto.hpp"

namespace tavrelle::dev_cloud {

std::string canonical_json(const nlohmann::json& recipe)
{
    // nlohmann::json keeps object members in a sorted map, so a compact dump is already canonical.
    return recipe.dump();
}

nlohmann::json signed_bundle(nlohmann::json recipe, std::string_view key,
                             std::optional<Misbehaviour> misbehaviour)
{
    nlohmann::json bundle = {
        {"signature", hmac_sha256_hex(key, canonical_json(recipe))},
        {"algorithm", "hmac-sha256"},
        {"recipe", std::move(recipe)},
    };
    if (misbehaviour == Misbehaviour::Unsigned) {
        bundle.erase("signature");
    }
    if (misbehaviour == Misbehaviour::WrongAlgorithm) {
        bundle["algorithm"] = "HMAC-SHA256";
    }
    return bundle;
}

} // namespace tavrelle::dev_cloud
