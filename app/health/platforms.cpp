/*
 * Finds a platform's index in `platforms` by exact key, the index its parallel arrays share.
 */
#include "app/health/platforms.hpp"

namespace tavrelle {

std::optional<std::size_t> platform_index(std::string_view key)
{
    for (std::size_t i = 0; i < platforms.size(); ++i) {
        if (platforms[i].key == key) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace tavrelle
