#include "commands/workspace_root.hpp"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "base/make_dirs.hpp"
#include "base/os_error.hpp"
#include "base/utf8.hpp"

namespace tavrelle {

namespace {

std::optional<std::string_view> unicode_variable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || !is_valid_utf8(value)) {
        return std::nullopt;
    }
    return std::string_view(value);
}

// The app's folder holds browser sessions and recipes, so when it is made here only the user may
// enter it; one that exists already is left as its owner set it. Failures are not reported here:
// whatever stops this stops the creation of the root below it too, which reports it.
void make_private_app_dir(const std::filesystem::path& app_dir)
{
    constexpr mode_t owner_only = 0700;
    if (const auto made = create_dir(app_dir, owner_only); made || made.error() != ENOENT) {
        return;
    }
    if (create_dir_all(app_dir.parent_path())) {
        static_cast<void>(create_dir(app_dir, owner_only));
    }
}

} // namespace

std::expected<std::filesystem::path, std::string> resolve_base_workspace_dir()
{
    std::optional<std::string_view> home = unicode_variable("HOME");
    if (!home) {
        home = unicode_variable("USERPROFILE");
    }
    if (!home) {
        return std::unexpected("无法定位用户主目录（HOME / USERPROFILE 均未设置）");
    }
    // The value is used as given: an empty HOME makes the root relative to the working directory.
    const std::filesystem::path app_dir = std::filesystem::path(*home) / ".tavrelle-desktop";
    make_private_app_dir(app_dir);
    std::filesystem::path root = app_dir / "workspaces";
    if (auto made = create_dir_all(root); !made) {
        return std::unexpected("创建工作区根目录失败: " + os_error_text(made.error()));
    }
    return root;
}

} // namespace tavrelle
