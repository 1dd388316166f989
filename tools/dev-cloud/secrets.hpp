#pragma once

#include <expected>
#include <optional>
#include <string>

#include "options.hpp"

namespace tavrelle::dev_cloud {

struct Secrets {
    std::optional<std::string> token; // required bearer token, if any
    std::string signing_key;
    bool signing_key_generated = false; // true when no key was given and a random one is used
};

// Takes the token from --token, else from `env_token`, and the signing key from
// --signing-key-file, else from `env_signing_key`, else a fresh random key. Empty environment
// values count as unset. A key file loses one trailing line break; an empty key is refused.
std::expected<Secrets, std::string>
resolve_secrets(const CloudOptions& options, const std::optional<std::string>& env_token,
                const std::optional<std::string>& env_signing_key);

} // namespace tavrelle::dev_cloud
