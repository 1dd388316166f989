#include "app/desktop/desktop_files.hpp"

#include <cstdint>
#include <memory>
#include <utility>

#include <sys/stat.h>

#include "app/desktop/autostart_entry.hpp"
#include "app/journal/journal.hpp"
#include "app/names/identity.hpp"
#include "base/executable_path.hpp"
#include "base/file_status.hpp"
#include "base/make_dirs.hpp"
#include "base/os_error.hpp"
#include "base/read_whole.hpp"
#include "base/remove_file.hpp"
#include "base/replace_file.hpp"
#include "base/wall_clock.hpp"

namespace tavrelle {
namespace {

// Settings are a few short values; anything larger was not written by the application.
constexpr std::uint64_t max_settings_bytes = 64 * 1024;

// The settings name the cloud that receives the token, and the autostart entry names a program
// the session runs at login: whoever could change either would be handed the token or a start
// in the user's session. So both files are the user's alone whatever the umask, and so is a
// folder made for them (as the XDG base directory rules ask); a folder that is already there
// keeps the mode its owner chose. The autostart entry holds nothing that others need to read
// either: the session reads it as the user.
constexpr mode_t private_file_mode = 0600;
constexpr mode_t private_folder_mode = 0700;

std::expected<void, int> write_with_folder(const std::filesystem::path& file, std::string_view text)
{
    if (auto made = create_dir_all(file.parent_path(), private_folder_mode); !made) {
        return made;
    }
    return replace_file_with_mode(file, text, private_file_mode);
}

std::expected<std::optional<std::string>, std::string>
read_settings(const std::filesystem::path& file)
{
    // Settings that cannot be looked at count as none: nothing is remembered then. Settings
    // that someone else could have rewritten might send the token to their cloud.
    auto text = read_own_file_if_present(file, max_settings_bytes);
    if (!text && text.error() == EPERM) {
        return std::unexpected(std::string("读取设置失败: 设置文件可被其他用户改写，未予采用"));
    }
    if (!text) {
        return std::unexpected("读取设置失败: " + os_error_text(text.error()));
    }
    return std::move(*text);
}

} // namespace

DesktopFileLocations desktop_file_locations(const std::filesystem::path& config_dir)
{
    return {
        .settings = config_dir / std::string(identity::app_id) / "settings.json",
        .autostart_entry = config_dir / "autostart" / autostart_file_name(),
    };
}

std::expected<std::filesystem::path, std::string> running_executable()
{
    auto path = running_executable_path();
    if (!path) {
        return std::unexpected("找不到程序自身的路径: " + os_error_text(path.error()));
    }
    return *path;
}

SettingsStore settings_file_at(std::filesystem::path file)
{
    return {
        .read = [file] { return read_settings(file); },
        .write = [file](std::string_view text) -> std::expected<void, std::string> {
            if (auto written = write_with_folder(file, text); !written) {
                return std::unexpected("保存设置失败: " + os_error_text(written.error()));
            }
            return {};
        },
        .remove = [file]() -> std::expected<void, std::string> {
            if (auto removed = remove_file(file); !removed) {
                return std::unexpected("删除设置失败: " + os_error_text(removed.error()));
            }
            return {};
        },
    };
}

LoginStart autostart_entry_at(std::filesystem::path file, ExecutableFinder executable)
{
    return {
        .enabled =
            [file] {
                const auto status = file_status(file);
                return status && status->kind == FileKind::regular;
            },
        .set = [file, executable](bool enable) -> std::expected<void, std::string> {
            if (!enable) {
                if (auto removed = remove_file(file); !removed) {
                    return std::unexpected("删除自启动项失败: " + os_error_text(removed.error()));
                }
                return {};
            }
            auto program = executable();
            if (!program) {
                return std::unexpected(std::move(program.error()));
            }
            auto text = autostart_entry_text(*program);
            if (!text) {
                return std::unexpected(std::move(text.error()));
            }
            if (auto written = write_with_folder(file, *text); !written) {
                return std::unexpected("写入自启动项失败: " + os_error_text(written.error()));
            }
            return {};
        },
    };
}

KeptLog kept_log_at(std::filesystem::path folder)
{
    const auto journal = std::make_shared<Journal>(std::move(folder), wall_clock_ms);
    return {
        .append = [journal](std::span<const std::string> lines) { return journal->append(lines); },
        .previous_run = [journal](std::size_t count) { return journal->previous_run(count); },
        .withhold = [journal](std::string_view secret) { journal->withhold(secret); },
    };
}

} // namespace tavrelle
