#include "app/startup/session_environment.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/unique_fd.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_files.hpp"

namespace tavrelle {
namespace {

// A unix socket bound at `path` and left without a listener, as a bus that has gone leaves it.
void bind_socket(const std::filesystem::path& path)
{
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    ASSERT_GE(fd.get(), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.native().size(), sizeof(address.sun_path));
    path.native().copy(address.sun_path, path.native().size());
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
}

TEST(SessionBusReachable, ADeadUnixPathLeadsNowhereAndOtherTransportsAreLeftToGlib)
{
    const testing::TempDir temp("session-environment");
    const auto socket = temp.path() / "bus";
    bind_socket(socket);
    testing::write_file(temp.path() / "file", "");
    const std::string at = temp.path().native();
    struct Case {
        std::string address;
        bool reachable;
    };
    const std::vector<Case> cases{
        {"unix:path=" + socket.native(), true},
        {"unix:path=" + socket.native() + ",guid=0123abcd", true},
        {"unix:path=/run/user/9999/bus", false}, // the folder itself is gone
        {"unix:path=" + at + "/no-bus", false},  // the folder is there, the socket is not
        {"unix:path=" + at + "/file", false},    // something, but no socket
        {"unix:path=" + at + "/b%75s", true},    // an escaped name of the socket
        {"unix:path=" + at + "/b%7", false},     // a broken escape
        {"unix:path=", false},
        {"", false},
        {"unix:path=/run/user/9999/bus;unix:path=" + socket.native(), true},
        {"unix:path=/run/user/9999/bus;unix:path=" + at + "/no-bus", false},
        {"unix:abstract=/tmp/dbus-x", true},
        {"tcp:host=localhost,port=1", true},
        {"unix:path=/run/user/9999/bus;tcp:host=localhost,port=1", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(session_bus_reachable(row.address), row.reachable);
    }
}

TEST(CheckHomeDirectory, OnlyAHomeThatNamesSomethingOtherThanAFolderIsRefused)
{
    const testing::TempDir temp("session-environment");
    std::filesystem::create_directory(temp.path() / "home");
    testing::write_file(temp.path() / "file", "");
    std::filesystem::create_directory_symlink(temp.path() / "home", temp.path() / "link");
    const std::string at = temp.path().native();
    struct Case {
        std::optional<std::string> home;
        std::string error; // empty: usable
    };
    const std::vector<Case> cases{
        {std::nullopt, ""},
        {"", ""},
        {at + "/home", ""},
        {at + "/link", ""},
        {at + "/not-yet", ""},
        {at + "/file", "HOME (" + at + "/file) is not a folder"},
        {"/dev/null", "HOME (/dev/null) is not a folder"},
        {at + "/not-yet/below", ""},
        {at + "/file/below", "HOME (" + at + "/file/below) is not a folder"},
        {"relative/home", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.home.value_or("(unset)"));
        const auto checked = check_home_directory(row.home);
        EXPECT_EQ(checked.has_value() ? std::string() : checked.error(), row.error);
    }
}

} // namespace
} // namespace tavrelle
