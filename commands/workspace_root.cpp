#include "commands/workspace_root.hpp"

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
    std::filesystem::path root = std::filesystem::path(*home) / ".tavrelle-desktop" / "workspaces";
    if (auto made = create_dir_all(root); !made) {
        return std::unexpected("创建工作区根目录失败: " + os_error_text(made.error()));
    }
    return root;
}

} // namespace tavrelle
