// The settings file and the autostart entry as files: their text, where they go, and that a
// desktop accepts the entry.
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/desktop/autostart_entry.hpp"
#include "app/desktop/desktop_files.hpp"
#include "app/desktop/settings_text.hpp"
#include "tests/support/subprocess.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_files.hpp"

namespace tavrelle {
namespace {

using testing::CoreTest;
using testing::read_file;
using testing::write_file;

TEST(SettingsText, RoundTripsAndRefusesWhatItDidNotWrite)
{
    const RememberedConnection connection{"https://cloud.example.com/", true};
    EXPECT_EQ(settings_text(connection),
              "{\n  \"rememberConnection\": true,\n  \"apiBaseUrl\": \"https://cloud.example.com/\",\n"
              "  \"tokenKept\": true\n}\n");
    EXPECT_EQ(read_settings_text(settings_text(connection)), connection);
    const struct {
        const char* text;
        std::optional<RememberedConnection> read;
    } cases[] = {
        {R"({"rememberConnection":true,"apiBaseUrl":"http://a"})", RememberedConnection{"http://a", false}},
        {R"({"rememberConnection":true,"apiBaseUrl":"http://a","tokenKept":"yes"})", RememberedConnection{"http://a", false}},
        {R"({"rememberConnection":false,"apiBaseUrl":"http://a","tokenKept":true})", std::nullopt},
        {R"({"rememberConnection":true,"apiBaseUrl":3})", std::nullopt},
        {R"({"rememberConnection":true})", std::nullopt},
        {R"(["http://a"])", std::nullopt},
        {"{\"rememberConnection\":true,\"apiBaseUrl\":\"http://a\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(read_settings_text(row.text), row.read);
    }
}

class SettingsFileTest : public CoreTest {
protected:
    std::filesystem::path file = temp.home() / ".config" / "app" / "settings.json";
    SettingsStore store = settings_file_at(file);
};

TEST_F(SettingsFileTest, WritesReadsAndRemovesTheFileMakingItsFolder)
{
    using Read = std::expected<std::optional<std::string>, std::string>;
    EXPECT_EQ(store.read(), Read(std::nullopt));
    ASSERT_TRUE(store.write("{\"a\":1}"));
    EXPECT_EQ(read_file(file), "{\"a\":1}");
    EXPECT_EQ(store.read(), Read(std::optional<std::string>("{\"a\":1}")));
    ASSERT_TRUE(store.remove());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(store.remove()) << "removing what is gone succeeds";
}

TEST_F(SettingsFileTest, FailuresCarryTheSystemErrorText)
{
    std::filesystem::create_directories(file);
    EXPECT_EQ(store.read().error(), "读取设置失败: Is a directory (os error 21)");
    std::filesystem::remove(file);
    std::filesystem::remove(file.parent_path());
    write_file(file.parent_path().parent_path() / "blocked", "");
    const SettingsStore blocked = settings_file_at(file.parent_path().parent_path() / "blocked" / "settings.json");
    EXPECT_EQ(blocked.write("{}").error(), "保存设置失败: File exists (os error 17)");
}

TEST(AutostartEntry, QuotesAndEscapesTheProgramAsTheDesktopEntryRulesAsk)
{
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/tavrelle-desktop-assistant",
         "Exec=/usr/bin/tavrelle-desktop-assistant --background\n"},
        {"/home/a b/build/app", "Exec=\"/home/a b/build/app\" --background\n"},
        {"/opt/100%/app", "Exec=/opt/100%%/app --background\n"},
        {"/opt/$HOME/`x`/a\"b", "Exec=\"/opt/\\\\$HOME/\\\\`x\\\\`/a\\\\\"b\" --background\n"},
        {"/opt/back\\slash", "Exec=\"/opt/back\\\\\\\\slash\" --background\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        const auto text = autostart_entry_text(row.path);
        ASSERT_TRUE(text) << text.error();
        EXPECT_NE(text->find(row.exec), std::string::npos) << *text;
        EXPECT_TRUE(text->starts_with("[Desktop Entry]\nType=Application\n"));
    }
    for (const char* refused : {"/opt/new\nline", "/opt/\xff"}) {
        EXPECT_FALSE(autostart_entry_text(refused));
    }
    EXPECT_EQ(autostart_file_name(), "cn.tavrelle.desktop.assistant.desktop");
}

class AutostartFileTest : public CoreTest {
protected:
    std::filesystem::path file = temp.home() / ".config" / "autostart" / autostart_file_name();
    std::filesystem::path program = temp.home() / "build dir" / "tavrelle-desktop-assistant";
    LoginStart login = autostart_entry_at(file, [this] { return std::expected<std::filesystem::path, std::string>(program); });
};

TEST_F(AutostartFileTest, EnablingWritesAValidEntryAndDisablingRemovesIt)
{
    EXPECT_FALSE(login.enabled());
    ASSERT_TRUE(login.set(true));
    EXPECT_TRUE(login.enabled());
    EXPECT_EQ(read_file(file), autostart_entry_text(program).value());
    const auto checked = testing::run_process(TAVRELLE_DESKTOP_FILE_VALIDATE, {file.string()}, "", temp.base());
    EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out + checked.err, "") << "not even a hint";

    ASSERT_TRUE(login.set(false));
    EXPECT_FALSE(login.enabled());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(login.set(false));
}

TEST_F(AutostartFileTest, FailuresLeaveNoEntryAndSayWhy)
{
    const LoginStart lost = autostart_entry_at(file, [] {
        return std::expected<std::filesystem::path, std::string>(std::unexpected("找不到程序自身的路径: No such file or directory (os error 2)"));
    });
    EXPECT_EQ(lost.set(true).error(), "找不到程序自身的路径: No such file or directory (os error 2)");
    EXPECT_FALSE(std::filesystem::exists(file));

    std::filesystem::create_directories(file.parent_path().parent_path());
    write_file(file.parent_path(), "a file where the folder belongs");
    EXPECT_EQ(login.set(true).error(), "写入自启动项失败: File exists (os error 17)");
    EXPECT_FALSE(login.enabled());
}

} // namespace
} // namespace tavrelle
