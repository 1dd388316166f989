#include "app/journal/journal_files.hpp"

#include <cerrno>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/names/identity.hpp"
#include "base/fd_io.hpp"
#include "base/read_whole.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"

namespace tavrelle {
namespace {

// The log tells what the user did and what the cloud answered: for the user's eyes only.
constexpr mode_t folder_mode = 0700;
constexpr mode_t file_mode = 0600;

std::expected<void, int> set_mode(int fd, const struct stat& status, mode_t mode)
{
    if ((status.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) {
        return std::unexpected(errno);
    }
    return {};
}

// Makes every missing folder down to `dir` with `folder_mode`. The XDG rules ask the same of the
// state folder itself, and the mode is set after mkdir, which the umask may have narrowed. What
// is there already is left as it is.
std::expected<void, int> make_missing_folders(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path level = dir; !level.empty(); level = level.parent_path()) {
        struct stat status {};
        if (::lstat(level.c_str(), &status) == 0) {
            break;
        }
        if (errno != ENOENT) {
            return std::unexpected(errno);
        }
        missing.push_back(level);
        if (level == level.parent_path()) {
            break;
        }
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        if (::mkdir(level->c_str(), folder_mode) != 0) {
            if (errno == EEXIST) {
                continue; // made meanwhile by someone else, who chose its mode
            }
            return std::unexpected(errno);
        }
        if (::chmod(level->c_str(), folder_mode) != 0) {
            return std::unexpected(errno);
        }
    }
    return {};
}

// The journal's own folder, opened as what it is: a folder of this user, not a link to one.
std::expected<UniqueFd, int> open_private_folder(const std::filesystem::path& folder)
{
    if (auto made = make_missing_folders(folder); !made) {
        return std::unexpected(made.error());
    }
    auto fd = open_fd(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!fd) {
        return fd;
    }
    struct stat status {};
    if (::fstat(fd->get(), &status) != 0) {
        return std::unexpected(errno);
    }
    if (status.st_uid != ::geteuid()) {
        return std::unexpected(EPERM);
    }
    if (auto set = set_mode(fd->get(), status, folder_mode); !set) {
        return std::unexpected(set.error());
    }
    return fd;
}

struct OpenFile {
    UniqueFd fd;
    std::uint64_t size;
};

std::expected<OpenFile, int> open_newest_file(int folder)
{
    const int fd = ::openat(folder, newest_journal_file.data(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, file_mode);
    if (fd < 0) {
        return std::unexpected(errno);
    }
    OpenFile file{UniqueFd(fd), 0};
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return std::unexpected(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected(EINVAL);
    }
    if (auto set = set_mode(fd, status, file_mode); !set) {
        return std::unexpected(set.error());
    }
    file.size = static_cast<std::uint64_t>(status.st_size);
    return file;
}

// One line as the file keeps it, line break included.
std::string kept_line(std::string_view line)
{
    std::string text = lossy_utf8(line);
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    if (text.size() > max_journal_line_bytes) {
        std::size_t cut = max_journal_line_bytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) {
            --cut; // back to the start of the character the cut would split
        }
        text.resize(cut);
    }
    text += '\n';
    return text;
}

void split_lines(std::string_view text, std::vector<std::string>& lines)
{
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.emplace_back(text); // the last line of a write cut short
            return;
        }
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
}

} // namespace

std::filesystem::path journal_folder(const std::filesystem::path& state_dir)
{
    return state_dir / std::string(identity::app_id);
}

std::expected<void, int> append_journal_lines(const std::filesystem::path& folder,
                                              std::span<const std::string> lines,
                                              std::uint64_t file_limit)
{
    if (lines.empty()) {
        return {};
    }
    auto dir = open_private_folder(folder);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    auto file = open_newest_file(dir->get());
    if (!file) {
        return std::unexpected(file.error());
    }
    std::string pending;
    for (const std::string& line : lines) {
        std::string text = kept_line(line);
        if (file->size > 0 && file->size + text.size() > file_limit) {
            if (auto written = write_all(file->fd.get(), pending); !written) {
                return written;
            }
            pending.clear();
            if (auto closed = file->fd.close(); !closed) {
                return closed;
            }
            if (::renameat(dir->get(), newest_journal_file.data(), dir->get(),
                           older_journal_file.data()) != 0) {
                return std::unexpected(errno);
            }
            file = open_newest_file(dir->get());
            if (!file) {
                return std::unexpected(file.error());
            }
        }
        file->size += text.size();
        pending += text;
    }
    if (auto written = write_all(file->fd.get(), pending); !written) {
        return written;
    }
    return file->fd.close();
}

std::expected<std::vector<std::string>, int> read_journal_lines(const std::filesystem::path& folder,
                                                                std::uint64_t file_limit)
{
    std::vector<std::string> lines;
    for (const std::string_view name : {older_journal_file, newest_journal_file}) {
        // Each file stays within the limit; one far larger was not written by the journal.
        auto text = read_file_if_present(folder / name, 4 * file_limit);
        if (!text) {
            return std::unexpected(text.error());
        }
        if (*text) {
            split_lines(**text, lines);
        }
    }
    return lines;
}

} // namespace tavrelle
