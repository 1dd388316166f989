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

// A hidden helper file beside `file`: the same directory, "." + its name + `suffix`.
std::filesystem::path hidden_sibling(const std::filesystem::path& file, std::string_view suffix);

} // namespace tavrelle
