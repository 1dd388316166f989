/*
 * File helpers for tests: they write, read, list and inspect files, and report failures by
 * throwing, so a test stops at the step that went wrong.
 */
#include "tests/support/test_files.hpp"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrelle::testing {

void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A stream that did not open also fails the write, so this catches both.
    if (!out) {
        throw std::runtime_error("cannot write " + path.native());
    }
}

std::string read_file(const std::filesystem::path& path)
{
    // Opening at the end makes tellg() give the file's size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        throw std::runtime_error("cannot read " + path.native());
    }
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that has become shorter since it was measured ends the read early and throws here.
    if (!in) {
        throw std::runtime_error("cannot read " + path.native());
    }
    return bytes;
}

std::string read_file_or_empty(const std::filesystem::path& path)
{
    std::error_code error;
    // An error in the check itself counts as absence, but a file that exists and cannot be read
    // still throws.
    return std::filesystem::exists(path, error) ? read_file(path) : std::string();
}

void make_sparse_file(const std::filesystem::path& path, std::uint64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // Kept at once, because close() may overwrite errno.
        const int err = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::system_error(err, std::generic_category(), "sparse file " + path.native());
    }
    ::close(fd);
}

std::set<std::string> entries(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    // Lists one level only; the iterator leaves out "." and "..".
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().native());
    }
    return names;
}

unsigned permission_bits(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw std::system_error(errno, std::generic_category(), "stat " + path.native());
    }
    // Drops the file type and keeps the setuid, setgid and sticky bits: 0100644 becomes 0644.
    return status.st_mode & 07777U;
}

} // namespace tavrelle::testing
