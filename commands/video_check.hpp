#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavrelle {

// The verdicts on one local video file, judged by metadata and name alone.
struct VideoFileCheck {
    bool exists;      // a regular file, after following links
    std::string path; // as the caller gave it
    std::uint64_t sizeBytes;
    std::string extension; // lower-cased, without the dot
    bool validFormat;
    bool withinSizeLimit;              // 1 byte up to 4 GiB inclusive
    std::optional<std::string> reason; // the first failed check, if any
};

inline constexpr std::uint64_t video_size_limit = std::uint64_t{1} << 32U;

// Never fails: a missing file is one of the verdicts. The file itself is never opened.
VideoFileCheck inspect_local_video(std::string path);

} // namespace tavrelle
