#include "base/wall_clock.hpp"

namespace tavrelle {

std::uint64_t epoch_millis(const timespec& time)
{
    // tv_nsec is always in [0, 1e9), so a negative tv_sec is the only sign of a pre-epoch time.
    if (time.tv_sec < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(time.tv_sec) * 1000U +
        static_cast<std::uint64_t>(time.tv_nsec) / 1'000'000U;
}

std::uint64_t wall_clock_ms()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return epoch_millis(now);
}

} // namespace tavrelle
