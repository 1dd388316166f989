#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tavrelle {

// Reads `fd` until its end. More than `limit` bytes fail with EFBIG, so a stream that never ends
// cannot exhaust memory. Other errors are read's errno; interrupted reads are resumed.
std::expected<std::string, int> read_all(int fd, std::size_t limit);

// Reads the regular file at `path` whole, or gives nothing when `path` cannot be looked at (it
// is missing, or a folder on the way cannot be searched). What is there but not a regular file
// fails before it is opened, since opening a device or a FIFO can itself have effects or block:
// a directory with EISDIR, anything else with EINVAL, a file larger than `limit` with EFBIG. The
// opened descriptor is judged again, since the path may have been swapped meanwhile, and the
// file's size makes the first read, so that it takes that one plus the one that sees its end.
std::expected<std::optional<std::string>, int>
read_file_if_present(const std::filesystem::path& path, std::size_t limit);

// As read_file_if_present, for a file that no one but the user running this may have changed:
// one that another user owns, or that its group or others may write, fails with EPERM, judged on
// the opened descriptor.
std::expected<std::optional<std::string>, int>
read_own_file_if_present(const std::filesystem::path& path, std::size_t limit);

} // namespace tavrelle
