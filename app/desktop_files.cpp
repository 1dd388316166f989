/*
 * Builds the settings store and the login start as sets of closures over one file path each.
 * Writing goes through write_with_folder, which makes the folder first. The helpers below report
 * system error numbers, and the closures turn these into whole texts that name the failed action.
 * Nothing is cached, so each call looks at the disk as it is then.
 */
#include "app/desktop_files.hpp"

#include <cstdint>
#include <utility>

#include "app/autostart_entry.hpp"
#include "base/file_status.hpp"
#include "base/make_dirs.hpp"
#include "base/os_error.hpp"
#include "base/read_whole.hpp"
#include "base/remove_file.hpp"
#include "base/replace_file.hpp"

namespace tavrelle {
namespace {

// Settings are a few short values; anything larger was not written by the application.
constexpr std::uint64_t max_settings_bytes = 64 * 1024;

// The folder has to exist before replace_file puts a file in it. Both steps fail with the same
// kind of error number, so the caller words them alike.
std::expected<void, int> write_with_folder(const std::filesystem::path& file,
                                           std::string_view text)
{
    if (auto made = create_dir_all(file.parent_path()); !made) {
        return made;
    }
    return replace_file(file, text);
}

std::expected<std::optional<std::string>, std::string> read_settings(const std::filesystem::path& file)
{
    // Settings that cannot be looked at count as none: nothing is remembered then.
    auto text = read_file_if_present(file, max_settings_bytes);
    if (!text) {
        return std::unexpected("读取设置失败: " + os_error_text(text.error()));
    }
    // Moves out the inner optional, so that no settings at all stays distinct from settings with
    // an empty text.
    return std::move(*text);
}

} // namespace

SettingsStore settings_file_at(std::filesystem::path file)
{
    // Each closure holds its own copy of the path, so the store and its copies stay usable after
    // this function returns.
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
                // A folder or other special file at this path does not count as enabled, and
                // neither does a status that cannot be had.
                return status && status->kind == FileKind::regular;
            },
        .set = [file, executable](bool enable) -> std::expected<void, std::string> {
            if (!enable) {
                if (auto removed = remove_file(file); !removed) {
                    return std::unexpected("删除自启动项失败: " + os_error_text(removed.error()));
                }
                return {};
            }
            // Asked at each enabling rather than once, so the entry names the program found at
            // that moment. Its error is already a whole text and passes on without a prefix.
            auto program = executable();
            if (!program) {
                return std::unexpected(std::move(program.error()));
            }
            auto text = autostart_entry_text(*program);
            if (!text) {
                return std::unexpected(std::move(text.error()));
            }
            // Writing comes last: when the program or the entry text cannot be had, an entry that
            // is already there stays as it was.
            if (auto written = write_with_folder(file, *text); !written) {
                return std::unexpected("写入自启动项失败: " + os_error_text(written.error()));
            }
            return {};
        },
    };
}

} // namespace tavrelle
