#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tavrelle::dev_cloud {

// HMAC-SHA256 of `message` under `key`, as 64 lower-case hex digits.
std::string hmac_sha256_hex(std::string_view key, std::string_view message);

// 32 bytes from the system's secure random source, as hex; fails if the source fails.
std::expected<std::string, std::string> random_key_hex();

// Compares two secrets in time that does not depend on where they differ or on their lengths.
bool same_secret(std::string_view a, std::string_view b);

} // namespace tavrelle::dev_cloud
