#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include <sys/types.h>

#include "base/unique_fd.hpp"

namespace tavrelle {

// open(2) with O_CLOEXEC added; the error is the errno value.
std::expected<UniqueFd, int> open_fd(const std::filesystem::path& path, int flags, mode_t mode = 0);

// Writes all of `bytes`, resuming after short writes and interruptions.
std::expected<void, int> write_all(int fd, std::string_view bytes);

// Writes all of `bytes` to a file, syncs it to disk and closes it, reporting the first failure:
// a file is only whole once all three have succeeded.
std::expected<void, int> write_sync_close(UniqueFd fd, std::string_view bytes);

// A hidden helper file beside `file`: the same directory, "." + its name + `suffix`.
std::filesystem::path hidden_sibling(const std::filesystem::path& file, std::string_view suffix);

} // namespace tavrelle
