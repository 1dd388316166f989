// The settings file and the autostart entry as files: their text, where they go, and that a
// desktop accepts the entry.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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

// Checks the two files a desktop session keeps on disk, first as pure text and then as real files
// under a temporary home. Settings go from a RememberedConnection to JSON and back, while a
// SettingsStore bound to one path reads, writes and removes that text without parsing it.
// Autostart text is built from a program path, and a LoginStart asks a callback for that path when
// it is switched on, then writes or removes the entry. Failures travel as the error side of
// std::expected, with the system's error text inside, so the tests compare whole messages.
TEST(SettingsText, RoundTripsAndRefusesWhatItDidNotWrite)
{
    // The second value is tokenKept and the third, left out here, is tokenRefused. It stays false,
    // and a false tokenRefused is not written at all, which is why the expected text has three
    // keys and not four.
    const RememberedConnection connection{"https://cloud.example.com/", true};
    EXPECT_EQ(
        settings_text(connection),
        "{\n  \"rememberConnection\": true,\n  \"apiBaseUrl\": \"https://cloud.example.com/\",\n"
        "  \"tokenKept\": true\n}\n");
    EXPECT_EQ(read_settings_text(settings_text(connection)), connection);
    // With tokenRefused true the fourth key appears. Both forms must read back equal to what was
    // written.
    const RememberedConnection refused{"https://cloud.example.com/", false, true};
    EXPECT_EQ(
        settings_text(refused),
        "{\n  \"rememberConnection\": true,\n  \"apiBaseUrl\": \"https://cloud.example.com/\",\n"
        "  \"tokenKept\": false,\n  \"tokenRefused\": true\n}\n");
    EXPECT_EQ(read_settings_text(settings_text(refused)), refused);
    // An empty optional means the text is not taken as a remembered connection. A flag that is
    // missing or of the wrong type, such as "yes" or 1, reads as false and the rest still counts.
    // A missing or non-text apiBaseUrl, rememberConnection false, a top-level array or a cut-off
    // object rejects the whole text.
    const struct {
        const char* text;
        std::optional<RememberedConnection> read;
    } cases[] = {
        {R"({"rememberConnection":true,"apiBaseUrl":"http://a"})",
         RememberedConnection{"http://a", false}},
        {R"({"rememberConnection":true,"apiBaseUrl":"http://a","tokenKept":"yes"})",
         RememberedConnection{"http://a", false}},
        {R"({"rememberConnection":true,"apiBaseUrl":"http://a","tokenRefused":1})",
         RememberedConnection{"http://a", false}},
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

// Users' settings and autostart entries are where earlier versions put them, and the entry is
// where the XDG autostart rules look, named by the application id.
TEST(DesktopFileLocations, AreUnderTheConfigFolderWhereUsersFilesAlreadyAre)
{
    // The config folder is an argument, so the result does not depend on the environment of the
    // test run. Settings get a folder of their own, whereas the entry goes straight into the
    // shared autostart folder and needs the id in its file name.
    const auto files = desktop_file_locations("/home/u/.config");
    EXPECT_EQ(files.settings, "/home/u/.config/cn.tavrelle.desktop.assistant/settings.json");
    EXPECT_EQ(files.autostart_entry,
              "/home/u/.config/autostart/cn.tavrelle.desktop.assistant.desktop");
}

// The entry starts this very program: the one running the test, which is no link.
TEST(DesktopFileLocations, TheRunningExecutableIsThisProgram)
{
    // The expected name is that of the test binary itself, so renaming that build target means
    // changing it here too.
    const auto found = running_executable();
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->filename(), "tavrelle_app_tests");
    EXPECT_TRUE(std::filesystem::is_regular_file(*found));
}

// Members initialise in declaration order, and store is built from file, so file has to stay
// first.
class SettingsFileTest : public CoreTest {
protected:
    std::filesystem::path file = temp.home() / ".config" / "app" / "settings.json";
    SettingsStore store = settings_file_at(file);
};

TEST_F(SettingsFileTest, WritesReadsAndRemovesTheFileMakingItsFolder)
{
    using Read = std::expected<std::optional<std::string>, std::string>;
    // A missing file is a success holding nothing, not an error. The nested type keeps three
    // outcomes apart: failed, absent and present.
    EXPECT_EQ(store.read(), Read(std::nullopt));
    // The test makes no folder beforehand, so write has to create the missing parents of the path.
    ASSERT_TRUE(store.write("{\"a\":1}"));
    EXPECT_EQ(read_file(file), "{\"a\":1}");
    EXPECT_EQ(store.read(), Read(std::optional<std::string>("{\"a\":1}")));
    ASSERT_TRUE(store.remove());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(store.remove()) << "removing what is gone succeeds";
}

TEST_F(SettingsFileTest, FailuresCarryTheSystemErrorText)
{
    // A folder at the file's own path makes the read fail with error 21, which must surface as an
    // error and not as absent settings.
    std::filesystem::create_directories(file);
    EXPECT_EQ(store.read().error(), "读取设置失败: Is a directory (os error 21)");
    std::filesystem::remove(file);
    // This remove takes only an empty folder, so the one standing in for the file had to go first.
    // The .config folder stays, because the next step writes into it.
    std::filesystem::remove(file.parent_path());
    // A regular file now sits where the store needs a folder, so making that folder fails with
    // error 17 before any settings are written.
    write_file(file.parent_path().parent_path() / "blocked", "");
    const SettingsStore blocked =
        settings_file_at(file.parent_path().parent_path() / "blocked" / "settings.json");
    EXPECT_EQ(blocked.write("{}").error(), "保存设置失败: File exists (os error 17)");
}

TEST_F(SettingsFileTest, SettingsSomeoneElseCouldHaveChangedAreRefused)
{
    using Read = std::expected<std::optional<std::string>, std::string>;
    const Read refused =
        std::unexpected(std::string("读取设置失败: 设置文件可被其他用户改写，未予采用"));
    const Read kept(std::optional<std::string>("{}"));
    struct Case {
        // What counts is who may write, not who may read: 0644 is accepted, while 0620 has the
        // group write bit, 0602 the one for others and 0666 both.
        unsigned mode;
        bool foreign_owner;
        Read read;
    };
    std::vector<Case> cases{
        {0600U, false, kept},    {0644U, false, kept},    {0400U, false, kept},
        {0620U, false, refused}, {0602U, false, refused}, {0666U, false, refused},
    };
    // Handing the file to another user takes the right to do so.
    if (::geteuid() == 0) {
        // Mode 0600 would pass by itself, so a refusal here can come only from the owner.
        cases.push_back({0600U, true, refused});
    }
    std::filesystem::create_directories(file.parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::oct << c.mode << (c.foreign_owner ? " foreign" : ""));
        // Content goes in before the mode is set, since 0400 would stop an ordinary user from
        // writing it. The explicit chmod also makes the mode exact whatever the umask is.
        write_file(file, "{}");
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        if (c.foreign_owner) {
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        }
        EXPECT_EQ(store.read(), c.read);
        // Starting afresh matters after 0400 or a change of owner, when the next write_file might
        // not be able to open the old file.
        std::filesystem::remove(file);
    }
}

// The settings and the autostart entry, and the folders made for them, are the user's alone
// under any umask; a folder that was already there keeps the mode its owner gave it, a file
// someone opened up is closed again when rewritten, and nothing is left beside either file.
using OwnFilesTest = CoreTest;

TEST_F(OwnFilesTest, AndTheFoldersMadeForThemAreTheUsersAloneUnderAnyUmask)
{
    const std::filesystem::path config = temp.home() / ".config";
    const std::filesystem::path settings = config / "app" / "settings.json";
    const std::filesystem::path entry = config / "autostart" / autostart_file_name();
    const SettingsStore store = settings_file_at(settings);
    const LoginStart login = autostart_entry_at(entry, [this] {
        return std::expected<std::filesystem::path, std::string>(temp.home() / "bin" / "app");
    });
    struct Case {
        mode_t umask;
        // Empty means the write has to create the config folder itself, which must then come out
        // as 0700. Otherwise the mode given here must survive the write.
        std::optional<unsigned> config_before; // ~/.config before the write, if there
        unsigned config_after;
    };
    const Case cases[] = {
        {000, std::nullopt, 0700U}, {022, std::nullopt, 0700U}, {077, std::nullopt, 0700U},
        {000, 0755U, 0755U},        {022, 0751U, 0751U},        {077, 0755U, 0755U},
    };
    const struct {
        const char* what;
        std::filesystem::path file;
        // Wraps both writers in one signature so the same checks run for either file. The lambdas
        // refer to store and login, which outlive the loop.
        std::function<bool()> write;
    } files[] = {
        {"settings", settings, [&] { return store.write("{}").has_value(); }},
        {"autostart entry", entry, [&] { return login.set(true).has_value(); }},
    };
    for (const Case& c : cases) {
        for (const auto& written : files) {
            SCOPED_TRACE(::testing::Message() << written.what << ", umask " << std::oct << c.umask
                                              << (c.config_before ? ", folder there" : ""));
            // Clearing the whole tree makes every round create its folders anew, so a mode cannot
            // carry over from the previous umask.
            std::filesystem::remove_all(config);
            if (c.config_before) {
                std::filesystem::create_directory(config);
                // The umask of the round before still applies to create_directory, so the starting
                // mode is set outright.
                ASSERT_EQ(::chmod(config.c_str(), *c.config_before), 0);
            }
            ::umask(c.umask);
            ASSERT_TRUE(written.write());
            // Default modes would fail here: under umask 000 a plain create gives a file 0666 and
            // a folder 0777, and under 022 they are 0644 and 0755.
            EXPECT_EQ(testing::permission_bits(written.file), 0600U);
            EXPECT_EQ(testing::permission_bits(written.file.parent_path()), 0700U);
            EXPECT_EQ(testing::permission_bits(config), c.config_after);
            // Comparing the full listing also catches a temporary file left behind by the write.
            EXPECT_EQ(testing::entries(written.file.parent_path()),
                      std::set<std::string>{written.file.filename().native()});

            // A rewrite that kept the existing file's mode would leave 0666, so the second write
            // has to bring it back to 0600.
            ASSERT_EQ(::chmod(written.file.c_str(), 0666), 0);
            ASSERT_TRUE(written.write());
            EXPECT_EQ(testing::permission_bits(written.file), 0600U);
            EXPECT_EQ(testing::entries(written.file.parent_path()),
                      std::set<std::string>{written.file.filename().native()});
        }
    }
}

TEST(AutostartEntry, QuotesAndEscapesTheProgramAsTheDesktopEntryRulesAsk)
{
    // TryExec names the same program as a plain string: no quotes, no doubled percent sign,
    // only a backslash escaped.
    const struct {
        const char* path;
        // Exec is escaped twice: once inside the quotes, then again as a desktop entry string. A
        // dollar sign becomes \$ and then \\$, and one backslash becomes two and then four. A
        // space forces quotes, and a percent sign is doubled because a single one starts a field
        // code.
        const char* exec;
        const char* try_exec;
    } cases[] = {
        {"/usr/bin/tavrelle-desktop-assistant",
         "Exec=/usr/bin/tavrelle-desktop-assistant --background\n",
         "TryExec=/usr/bin/tavrelle-desktop-assistant\n"},
        {"/home/a b/build/app", "Exec=\"/home/a b/build/app\" --background\n",
         "TryExec=/home/a b/build/app\n"},
        {"/opt/100%/app", "Exec=/opt/100%%/app --background\n", "TryExec=/opt/100%/app\n"},
        {"/opt/$HOME/`x`/a\"b", "Exec=\"/opt/\\\\$HOME/\\\\`x\\\\`/a\\\\\"b\" --background\n",
         "TryExec=/opt/$HOME/`x`/a\"b\n"},
        {"/opt/back\\slash", "Exec=\"/opt/back\\\\\\\\slash\" --background\n",
         "TryExec=/opt/back\\\\slash\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        const auto text = autostart_entry_text(row.path);
        ASSERT_TRUE(text) << text.error();
        // TryExec= also contains Exec=, but the expected Exec line ends in --background, so the
        // TryExec line cannot satisfy this search by accident.
        EXPECT_NE(text->find(row.exec), std::string::npos) << *text;
        EXPECT_NE(text->find(row.try_exec), std::string::npos) << *text;
        EXPECT_TRUE(text->starts_with("[Desktop Entry]\nType=Application\n"));
    }
    // A newline would end the Exec line early and let the rest be read as another line, and the
    // byte 0xff never occurs in UTF-8. Such paths give an error instead of an entry.
    for (const char* refused : {"/opt/new\nline", "/opt/\xff"}) {
        EXPECT_FALSE(autostart_entry_text(refused));
    }
    EXPECT_EQ(autostart_file_name(), "cn.tavrelle.desktop.assistant.desktop");
}

class AutostartFileTest : public CoreTest {
protected:
    std::filesystem::path file = temp.home() / ".config" / "autostart" / autostart_file_name();
    // The space in the folder name sends the quoted form of Exec through the validator as well.
    std::filesystem::path program = temp.home() / "build dir" / "tavrelle-desktop-assistant";
    // The callback reads program when it is called, not when login is built, while file is passed
    // at once and so must be declared earlier.
    LoginStart login = autostart_entry_at(
        file, [this] { return std::expected<std::filesystem::path, std::string>(program); });
};

TEST_F(AutostartFileTest, EnablingWritesAValidEntryAndDisablingRemovesIt)
{
    EXPECT_FALSE(login.enabled());
    ASSERT_TRUE(login.set(true));
    EXPECT_TRUE(login.enabled());
    EXPECT_EQ(read_file(file), autostart_entry_text(program).value());
    // The validator reads the entry from disk, so this has to come before the entry is switched
    // off again.
    const auto checked =
        testing::run_process(TAVRELLE_DESKTOP_FILE_VALIDATE, {file.string()}, "", temp.base());
    EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
    // Hints need not change the exit code, so the output has to be empty too.
    EXPECT_EQ(checked.out + checked.err, "") << "not even a hint";

    ASSERT_TRUE(login.set(false));
    EXPECT_FALSE(login.enabled());
    EXPECT_FALSE(std::filesystem::exists(file));
    // Switching off what is already off succeeds, as removing absent settings does.
    EXPECT_TRUE(login.set(false));
}

TEST_F(AutostartFileTest, FailuresLeaveNoEntryAndSayWhy)
{
    // When the program cannot be located, its error comes back unchanged, without the prefix used
    // for write failures, and nothing is written.
    const LoginStart lost = autostart_entry_at(file, [] {
        return std::expected<std::filesystem::path, std::string>(
            std::unexpected("找不到程序自身的路径: No such file or directory (os error 2)"));
    });
    EXPECT_EQ(lost.set(true).error(),
              "找不到程序自身的路径: No such file or directory (os error 2)");
    EXPECT_FALSE(std::filesystem::exists(file));

    std::filesystem::create_directories(file.parent_path().parent_path());
    // The autostart folder's path is taken by a regular file, so creating the folder fails with
    // error 17. Asking whether the entry is enabled must still answer false.
    write_file(file.parent_path(), "a file where the folder belongs");
    EXPECT_EQ(login.set(true).error(), "写入自启动项失败: File exists (os error 17)");
    EXPECT_FALSE(login.enabled());
}

} // namespace
} // namespace tavrelle
