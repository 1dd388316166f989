#include "app/desktop/autostart_entry.hpp"

#include <algorithm>
#include <string_view>

#include "app/names/identity.hpp"
#include "app/names/names.hpp"
#include "base/utf8.hpp"

namespace tavrelle {
namespace {

// Characters that make the Desktop Entry rules ask for a quoted argument.
constexpr std::string_view reserved_characters = " \t\"'\\><~|&;$*?#()`";

bool has_control_character(std::string_view text)
{
    return std::ranges::any_of(
        text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; });
}

// One argument of an Exec line, before the string escapes of the entry's value.
std::string exec_argument(std::string_view argument)
{
    std::string quoted;
    const bool needs_quotes = argument.find_first_of(reserved_characters) != std::string_view::npos;
    if (needs_quotes) {
        quoted += '"';
    }
    for (const char c : argument) {
        if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            quoted += '\\';
        }
        quoted += c;
        // A lone percent sign would start a field code.
        if (c == '%') {
            quoted += '%';
        }
    }
    if (needs_quotes) {
        quoted += '"';
    }
    return quoted;
}

// A value of the entry, where a backslash starts an escape of its own.
std::string entry_value(std::string_view text)
{
    std::string value;
    for (const char c : text) {
        if (c == '\\') {
            value += '\\';
        }
        value += c;
    }
    return value;
}

} // namespace

std::string autostart_file_name()
{
    return std::string(identity::app_id) + ".desktop";
}

std::expected<std::string, std::string>
autostart_entry_text(const std::filesystem::path& executable)
{
    const std::string& path = executable.native();
    if (!is_valid_utf8(path) || has_control_character(path)) {
        return std::unexpected(std::string("程序路径无法写入自启动项: 含有控制字符或不是 UTF-8"));
    }
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + std::string(identity::product_name) + "\n";
    text += "Name[zh_CN]=" + std::string(identity::product_name_zh) + "\n";
    text += "Comment=Starts at login and keeps recipes in step with the cloud\n";
    text += "Comment[zh_CN]=登录时启动，保持配方与云端同步\n";
    text += "Icon=" + std::string(identity::app_id) + "\n";
    // Started at login, the application stays out of the way: its tray icon stands for it.
    text +=
        "Exec=" + entry_value(exec_argument(path)) + " " + std::string(background_option) + "\n";
    // Sessions skip an entry whose program is gone, so removing the program ends its start at
    // login too. The value is a plain string, not a command line: no quoting, only escapes.
    text += "TryExec=" + entry_value(path) + "\n";
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

} // namespace tavrelle
