/*
 * Gathers the diagnostics and writes them to a file that is private to the user. save_diagnostics
 * reads the journal and the settings, adds the system facts and the page's status, and hands all
 * of it to diagnostics_report. A journal or settings that cannot be read do not stop it; the
 * reason goes into the report instead. Only a failure to write the file is returned as an error.
 */
#include "app/diagnostics/diagnostics_file.hpp"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "app/desktop/desktop_files.hpp"
#include "app/diagnostics/diagnostics_report.hpp"
#include "app/journal/journal_files.hpp"
#include "app/names/identity.hpp"
#include "base/fd_io.hpp"
#include "base/os_error.hpp"
#include "base/wall_clock.hpp"

namespace tavrelle {
namespace {

std::expected<void, int> write_private(const std::filesystem::path& file, std::string_view text)
{
    // O_TRUNC drops the old content, so a shorter text leaves no old tail behind. The mode given
    // here counts only when the file is created.
    auto fd = open_fd(file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    // Before a byte is written, since an existing file keeps its mode through O_CREAT.
    if (::fchmod(fd->get(), 0600) != 0) {
        return std::unexpected(errno);
    }
    if (auto written = write_all(fd->get(), text); !written) {
        return written;
    }
    // Closed by hand because a file system may report a failed write only at close, and that error
    // must reach the caller.
    return fd->close();
}

} // namespace

std::expected<void, std::string> write_private_file(const std::filesystem::path& file,
                                                    std::string_view text)
{
    if (auto written = write_private(file, text); !written) {
        return std::unexpected(os_error_text(written.error()));
    }
    return {};
}

std::expected<void, std::string> save_diagnostics(const std::filesystem::path& file,
                                                  const std::filesystem::path& config_dir,
                                                  const std::filesystem::path& state_dir,
                                                  std::string status)
{
    auto lines = read_journal_lines(journal_folder(state_dir));
    if (!lines) {
        // The reason becomes the only log line, which also makes sure that lines holds a value
        // when it is dereferenced below.
        lines = std::vector<std::string>{"无法读取运行日志: " + os_error_text(lines.error())};
    }
    const DiagnosticsFacts facts{
        .version = std::string(identity::version),
        .made_at_ms = wall_clock_ms(),
        .system = this_system(),
        .settings = settings_file_at(desktop_file_locations(config_dir).settings).read(),
        .status = std::move(status),
        .log_lines = std::move(*lines),
        .secrets = {},
    };
    return write_private_file(file, diagnostics_report(facts));
}

} // namespace tavrelle
