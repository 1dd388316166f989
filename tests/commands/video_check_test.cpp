#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/video_check.hpp"
#include "temp_home.hpp"
#include "test_files.hpp"

namespace tavrelle {
namespace {

namespace fs = std::filesystem;
using testing::CoreTest;

using VideoCheck = CoreTest;

constexpr std::string_view not_a_file = "视频文件不存在或不是常规文件";

void expect_missing_record(const VideoFileCheck& check, const std::string& path)
{
    EXPECT_FALSE(check.exists);
    EXPECT_EQ(check.path, path);
    EXPECT_EQ(check.sizeBytes, 0U);
    EXPECT_EQ(check.extension, "");
    EXPECT_FALSE(check.validFormat);
    EXPECT_FALSE(check.withinSizeLimit);
    EXPECT_EQ(check.reason, not_a_file);
}

TEST_F(VideoCheck, VerdictsForRegularFiles)
{
    struct Case {
        const char* name;
        std::uint64_t size;
        const char* extension;
        bool valid_format;
        bool within_limit;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {"clip.mp4", 1, "mp4", true, true, std::nullopt},
        {"clip.MP4", 10, "mp4", true, true, std::nullopt},
        {"clip.Mov", 10, "mov", true, true, std::nullopt},
        {"clip.m4v", 10, "m4v", true, true, std::nullopt},
        {"clip.WebM", 10, "webm", true, true, std::nullopt},
        {"clip.tar.webm", 10, "webm", true, true, std::nullopt},
        {"..mp4", 10, "mp4", true, true, std::nullopt},
        {"clip.mp4", 0, "mp4", true, false, "视频文件大小为 0 字节"},
        {"clip.mp4", 4294967296, "mp4", true, true, std::nullopt},
        {"clip.mp4", 4294967297, "mp4", true, false, "视频文件超过 4GB 限制: 4294967297 bytes"},
        {"clip.avi", 10, "avi", false, true, "不支持的视频封装格式: .avi"},
        {"clip.AVI", 0, "avi", false, false, "不支持的视频封装格式: .avi"},
        {"clip.mkv", 4294967297, "mkv", false, false, "不支持的视频封装格式: .mkv"},
        {"clip.mp4.bak", 10, "bak", false, true, "不支持的视频封装格式: .bak"},
        {"clip.MP4 ", 10, "mp4 ", false, true, "不支持的视频封装格式: .mp4 "},
        {"clip.视频", 10, "视频", false, true, "不支持的视频封装格式: .视频"},
        {"noextension", 10, "", false, true, "不支持的视频封装格式: ."},
        {"endsindot.", 10, "", false, true, "不支持的视频封装格式: ."},
        {".mp4", 10, "", false, true, "不支持的视频封装格式: ."},
        {"clip.\xFF", 10, "", false, true, "不支持的视频封装格式: ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " " << c.size);
        const fs::path dir = temp.base() / "videos";
        fs::remove_all(dir);
        fs::create_directory(dir);
        testing::make_sparse_file(dir / c.name, c.size);

        const std::string path = (dir / c.name).native();
        const VideoFileCheck check = inspect_local_video(path);
        EXPECT_TRUE(check.exists);
        EXPECT_EQ(check.path, path);
        EXPECT_EQ(check.sizeBytes, c.size);
        EXPECT_EQ(check.extension, c.extension);
        EXPECT_EQ(check.validFormat, c.valid_format);
        EXPECT_EQ(check.withinSizeLimit, c.within_limit);
        EXPECT_EQ(check.reason, c.reason);
    }
}

TEST_F(VideoCheck, AnythingButARegularFileIsMissing)
{
    const fs::path dir = temp.base();
    testing::write_file(dir / "real.mp4", "data");
    struct Case {
        const char* what;
        std::string path;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"missing", (dir / "absent.mp4").native(), [] {}},
        {"empty path", "", [] {}},
        {"directory", (dir / "folder.mp4").native(),
         [&] { fs::create_directory(dir / "folder.mp4"); }},
        {"pipe", (dir / "pipe.mp4").native(),
         [&] { ASSERT_EQ(::mkfifo((dir / "pipe.mp4").c_str(), 0644), 0); }},
        {"dangling link", (dir / "dangling.mp4").native(),
         [&] { fs::create_symlink(dir / "absent.mp4", dir / "dangling.mp4"); }},
        {"file used as a directory", (dir / "real.mp4/inner.mp4").native(), [] {}},
        {"trailing slash", (dir / "real.mp4").native() + "/", [] {}},
        {"NUL inside the path", (dir / "real.mp4").native() + std::string("\0.txt", 5), [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        expect_missing_record(inspect_local_video(c.path), c.path);
    }
}

TEST_F(VideoCheck, LinkIsJudgedAsItsTargetUnderItsOwnPath)
{
    testing::make_sparse_file(temp.base() / "target.bin", 2048);
    fs::create_symlink("target.bin", temp.base() / "link.MOV");

    const std::string path = (temp.base() / "link.MOV").native();
    const VideoFileCheck check = inspect_local_video(path);
    EXPECT_TRUE(check.exists);
    EXPECT_EQ(check.path, path);
    EXPECT_EQ(check.sizeBytes, 2048U);
    EXPECT_EQ(check.extension, "mov");
    EXPECT_TRUE(check.validFormat);
    EXPECT_EQ(check.reason, std::nullopt);
}

TEST_F(VideoCheck, RelativePathIsResolvedAgainstTheWorkingDirectory)
{
    testing::make_sparse_file(temp.base() / "clip.webm", 5);
    fs::current_path(temp.base());
    const VideoFileCheck check = inspect_local_video("clip.webm");
    EXPECT_TRUE(check.exists);
    EXPECT_EQ(check.path, "clip.webm");
    EXPECT_EQ(check.sizeBytes, 5U);
}

} // namespace
} // namespace tavrelle
