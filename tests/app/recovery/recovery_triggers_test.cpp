// Which of the system's signals make the page sync at once, fed as a shell feeds them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/names/names.hpp"
#include "app/recovery/recovery_triggers.hpp"

namespace tavrelle {
namespace {

// One watch from its starting state through its reports; reports and commands pair up by position.
struct NetworkCase {
    const char* name;
    bool at_start;
    std::vector<bool> reports;
    // The command each report answers, "" for none.
    std::vector<std::string> commands;
};

// The watch remembers the last state, and only a step from unavailable to available gives a
// command. Flapping from true through false, true, false, true therefore asks twice, while a
// repeated report asks for nothing.
TEST(NetworkWatch, OnlyANetworkThatComesBackAfterItWasGoneAsksForASync)
{
    const std::string back(page_command_network_back);
    const std::vector<NetworkCase> cases{
        {"repeated while available", true, {true, true, true}, {"", "", ""}},
        {"gone and back", true, {false, true}, {"", back}},
        {"gone twice, then back twice", true, {false, false, true, true}, {"", "", back, ""}},
        {"flapping", true, {false, true, false, true}, {"", back, "", back}},
        {"none at start, then one", false, {true}, {back}},
        {"none at start, still none", false, {false, false}, {"", ""}},
    };
    for (const NetworkCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A new watch for each row, since the state left by one row would change the answers of
        // the next.
        NetworkWatch watch(row.at_start);
        std::vector<std::string> commands;
        for (const bool available : row.reports) {
            // No command is kept as an empty entry, so the comparison also shows which report gave
            // the command.
            commands.emplace_back(watch.changed(available).value_or(""));
        }
        EXPECT_EQ(commands, row.commands);
    }
}

// The argument is true before the machine sleeps and false after it wakes. The signal's name must
// match in case too.
TEST(LoginManager, OnlyPrepareForSleepFalseSaysTheMachineWoke)
{
    struct Case {
        std::string_view signal;
        // Empty when the signal carried no boolean, which must not be read as false.
        std::optional<bool> argument;
        std::optional<std::string_view> command;
    };
    const std::vector<Case> cases{
        {"PrepareForSleep", false, page_command_woke},
        {"PrepareForSleep", true, std::nullopt},
        {"PrepareForSleep", std::nullopt, std::nullopt},
        {"PrepareForShutdown", false, std::nullopt},
        {"prepareforsleep", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.signal) + " " +
                     (row.argument ? (*row.argument ? "true" : "false") : "no boolean"));
        EXPECT_EQ(login_manager_command(row.signal, row.argument), row.command);
    }
}

} // namespace
} // namespace tavrelle
