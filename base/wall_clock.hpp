#pragma once

#include <cstdint>
#include <ctime>

namespace tavrelle {

// Milliseconds since the Unix epoch for a calendar time; 0 for any time before the epoch.
std::uint64_t epoch_millis(const timespec& time);

// The calendar clock now, in milliseconds since the Unix epoch (0 if it reads before it).
std::uint64_t wall_clock_ms();

} // namespace tavrelle
