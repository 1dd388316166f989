#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace tavrelle {

// Why a whole-file read of what `status` describes is refused, as an errno value; 0 when it may
// go ahead. A FIFO or a device has no end that a whole-file read could wait for (EINVAL), a
// directory gives EISDIR and a file larger than `max_bytes` EFBIG. Judge the status of a path
// before opening it: opening a device can itself have effects.
int refusal_to_read(const struct stat& status, std::uint64_t max_bytes);

// Reads a regular file of at most `max_bytes` whole, sized by fstat so that it takes one read
// plus the one that sees its end. The open descriptor is judged again, since the path may have
// been swapped since it was looked up, and reading stops one byte past the limit should the
// file grow meanwhile. The error is an errno value.
std::expected<std::string, int> read_whole_file(const std::filesystem::path& path,
                                                std::uint64_t max_bytes);

} // namespace tavrelle
