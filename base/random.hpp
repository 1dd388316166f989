#pragma once

#include <cstddef>
#include <expected>
#include <span>

namespace tavrelle {

// Fills `bytes` from the system's cryptographic random source, waiting for it to be seeded if
// it is not yet. The error is an errno value. Each system supplies it in random_<system>.cpp.
std::expected<void, int> fill_random(std::span<std::byte> bytes);

} // namespace tavrelle
