#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace tavrelle::testing {

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
// The file's bytes, or "" while it does not exist: for files another process writes in its time.
std::string read_file_or_empty(const std::filesystem::path& path);
// A file of `size` bytes that takes no disk space (a hole), for size-limit checks.
void make_sparse_file(const std::filesystem::path& path, std::uint64_t size);
// Names in `dir`, hidden ones included.
std::set<std::string> entries(const std::filesystem::path& dir);
unsigned permission_bits(const std::filesystem::path& path);

} // namespace tavrelle::testing
