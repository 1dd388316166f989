#include "base/random.hpp"

#include <cerrno>

#include <sys/random.h>

namespace tavrelle {

std::expected<void, int> fill_random(std::span<std::byte> bytes)
{
    // A signal may cut a large request short, so draw until the whole span is filled.
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(errno);
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

} // namespace tavrelle
