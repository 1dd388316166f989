#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>

namespace tavrelle {

enum class FileKind { regular, directory, other };

struct FileStatus {
    FileKind kind;
    std::uint64_t size; // in bytes, as the file system reports it
};

// What `path` names, symbolic links followed to what they lead to. The error is stat's errno:
// ENOENT when nothing is there, a dangling link included.
std::expected<FileStatus, int> file_status(const std::filesystem::path& path);

} // namespace tavrelle
