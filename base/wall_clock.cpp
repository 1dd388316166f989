#include "base/wall_clock.hpp"

#include <array>
#include <cstdio>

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

std::string utc_iso_text(std::uint64_t epoch_ms)
{
    const auto seconds = static_cast<std::time_t>(epoch_ms / 1000U);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    std::array<char, 64> text{};
    const int length =
        std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%03uZ",
                      utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                      utc.tm_sec, static_cast<unsigned>(epoch_ms % 1000U));
    return std::string(text.data(), static_cast<std::size_t>(length));
}

} // namespace tavrelle
