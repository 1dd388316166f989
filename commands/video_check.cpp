#include "commands/video_check.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/file_status.hpp"
#include "base/utf8.hpp"

namespace tavrelle {

namespace {

constexpr std::array<std::string_view, 4> accepted_extensions{"mp4", "mov", "m4v", "webm"};

// The text after the last dot of the last component; none for a name without a dot or whose
// only dot leads it (a hidden file), and none when it is not UTF-8.
std::string lower_extension(std::string_view path)
{
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    const std::string_view extension = name.substr(dot + 1);
    if (!is_valid_utf8(extension)) {
        return {};
    }
    std::string lower(extension);
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

std::optional<std::string> first_failure(bool valid_format, const std::string& extension,
                                         std::uint64_t size)
{
    if (!valid_format) {
        return "不支持的视频封装格式: ." + extension;
    }
    if (size == 0) {
        return "视频文件大小为 0 字节";
    }
    if (size > video_size_limit) {
        return "视频文件超过 4GB 限制: " + std::to_string(size) + " bytes";
    }
    return std::nullopt;
}

// The size of the regular file at `path`, following links; nothing when `path` names none.
std::optional<std::uint64_t> regular_file_size(const std::string& path)
{
    // A NUL byte would silently shorten the path the kernel sees, so such a path names nothing.
    if (path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const auto status = file_status(path);
    if (!status || status->kind != FileKind::regular) {
        return std::nullopt;
    }
    return status->size;
}

} // namespace

VideoFileCheck inspect_local_video(std::string path)
{
    const std::optional<std::uint64_t> regular_size = regular_file_size(path);
    if (!regular_size) {
        return {
            .exists = false,
            .path = std::move(path),
            .sizeBytes = 0,
            .extension = {},
            .validFormat = false,
            .withinSizeLimit = false,
            .reason = "视频文件不存在或不是常规文件",
        };
    }
    std::string extension = lower_extension(path);
    const bool valid_format =
        std::ranges::find(accepted_extensions, extension) != accepted_extensions.end();
    const std::uint64_t size = *regular_size;
    std::optional<std::string> reason = first_failure(valid_format, extension, size);
    return {
        .exists = true,
        .path = std::move(path),
        .sizeBytes = size,
        .extension = std::move(extension),
        .validFormat = valid_format,
        .withinSizeLimit = size > 0 && size <= video_size_limit,
        .reason = std::move(reason),
    };
}

} // namespace tavrelle
