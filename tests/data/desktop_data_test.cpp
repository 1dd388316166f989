// The desktop entry and the AppStream metadata as the build makes them: their Chinese texts come
// from the catalogue in po/, and the desktop still accepts the entry.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/names/identity.hpp"
#include "tests/support/subprocess.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_files.hpp"

namespace tavrelle {
namespace {

const std::filesystem::path data_dir = TAVRELLE_DATA_DIR;

// Joins the application id and `suffix` into a file name in the build's data directory, so both
// tests read generated files and not their templates.
std::string built(const char* suffix)
{
    return testing::read_file(data_dir / (std::string(identity::app_id) + suffix));
}

TEST(DesktopData, TheEntryCarriesTheChineseTextsOfTheCatalogue)
{
    const std::string entry = built(".desktop");
    const std::vector<std::string> lines{
        "Name=Tavrelle Desktop Assistant",
        "Name[zh_CN]=" + std::string(identity::product_name_zh),
        "GenericName[zh_CN]=配方同步助手",
        "Comment[zh_CN]=与 Tavrelle 云端同步已签名的自动化配方",
        "Keywords[zh_CN]=澜岫;配方;同步;抖音;小红书;视频号;哔哩哔哩;",
    };
    for (const std::string& line : lines) {
        // The line feeds on both sides demand a whole line. Without them "Name=..." would also be
        // found inside a "GenericName=..." line, and a value with extra text after it would pass.
        EXPECT_NE(entry.find("\n" + line + "\n"), std::string::npos) << line << "\n" << entry;
    }
    const testing::TempDir scratch("desktop-data");
    const auto file = data_dir / (std::string(identity::app_id) + ".desktop");
    const auto checked =
        testing::run_process(TAVRELLE_DESKTOP_FILE_VALIDATE, {file.string()}, "", scratch.path());
    EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
    // The validator can print hints and still exit with 0, so the exit code alone would let them
    // through.
    EXPECT_EQ(checked.out + checked.err, "") << "not even a hint";
}

TEST(DesktopData, TheMetadataCarriesTheChineseTextsOfTheCatalogue)
{
    const std::string metadata = built(".metainfo.xml");
    // These are matched as plain substrings, so indentation does not matter. The first two
    // description paragraphs are given without their full text: one stops after its opening words,
    // the other starts at its tag.
    const std::vector<std::string> elements{
        "<name xml:lang=\"zh_CN\">" + std::string(identity::product_name_zh) + "</name>",
        "<summary xml:lang=\"zh_CN\">与 Tavrelle 云端同步已签名的自动化配方</summary>",
        "<p xml:lang=\"zh_CN\">一个陪伴 Tavrelle 云端的小助手。填入云端地址和令牌后，",
        "<p "
        "xml:lang=\"zh_CN\">它还为每个账号准备独立的浏览器工作区，并在上传前检查本地视频文件。</p>",
        "<p xml:lang=\"zh_CN\">首个版本。</p>",
    };
    for (const std::string& element : elements) {
        EXPECT_NE(metadata.find(element), std::string::npos) << element << "\n" << metadata;
    }
    const std::string description_start = "一个陪伴 Tavrelle 云端的小助手。";
    // The first and the last match coincide only when there is a single one. A missing text would
    // give npos on both sides and pass here, but the loop above already fails for it.
    EXPECT_EQ(metadata.find(description_start), metadata.rfind(description_start))
        << "the description is told once\n"
        << metadata;
}

} // namespace
} // namespace tavrelle
