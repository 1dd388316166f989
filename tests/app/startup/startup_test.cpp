#include "app/startup/startup.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "tests/app/calls/fake_handlers.hpp"

namespace tavrelle {
namespace {

// A configuration builder that notes what it saw of the thread it ran on.
struct ObservingBuilder {
    pthread_t test_thread = pthread_self();
    std::string name;
    std::size_t stack_bytes = 0;
    bool main_thread = true;

    ConfigBuilder builder()
    {
        return [this]() -> std::expected<AppConfig, std::string> {
            std::array<char, 16> seen_name{};
            pthread_getname_np(pthread_self(), seen_name.data(), seen_name.size());
            pthread_attr_t attributes;
            pthread_getattr_np(pthread_self(), &attributes);
            pthread_attr_getstacksize(&attributes, &stack_bytes);
            pthread_attr_destroy(&attributes);
            name = seen_name.data();
            main_thread = pthread_equal(pthread_self(), test_thread) != 0;
            return build_app_config(PageSource::Embedded);
        };
    }
};

std::expected<AppConfig, std::string> fail_to_build()
{
    return std::unexpected(std::string("the page resources hold no /index.html"));
}

std::expected<void, std::string> session_is_fine()
{
    return {};
}

std::expected<AppConfig, std::string> throw_while_building()
{
    throw std::runtime_error("out of luck");
}

// A shell runner that notes what it was given and answers `answer`.
struct FakeShell {
    explicit FakeShell(std::expected<int, std::string> shell_answer)
        : answer(std::move(shell_answer))
    {
    }

    std::expected<int, std::string> answer;
    // A copy: the configuration the shell is given lives only as long as the call.
    std::optional<AppConfig> config;
    CommandHandler handler;

    ShellRunner runner()
    {
        return [this](const AppConfig& given, CommandHandler given_handler) {
            config = given;
            handler = std::move(given_handler);
            return answer;
        };
    }
};

class StartupTest : public ::testing::Test {
protected:
    ObservingBuilder observed;
    std::vector<testing::SeenCall> seen;
    std::ostringstream errors;
};

TEST_F(StartupTest, BuildsOnANamedThreadWithAnEightMibStack)
{
    const auto config = build_config_on_thread(config_thread_stack_bytes, observed.builder());
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(observed.name, "config");
    EXPECT_EQ(observed.stack_bytes, std::size_t{8} << 20U);
    EXPECT_FALSE(observed.main_thread);
    EXPECT_EQ(config->identity.product_name, "Tavrelle Desktop Assistant");
}

TEST_F(StartupTest, RunsTheShellWithTheConfigurationAndHandlerAndPassesItsStatusOn)
{
    FakeShell shell{7};
    const StartupSteps steps{config_thread_stack_bytes, observed.builder(), session_is_fine,
                             testing::know_nothing(seen), shell.runner()};
    EXPECT_EQ(start_application(steps, errors), 7);
    EXPECT_EQ(errors.str(), "");
    ASSERT_TRUE(shell.config.has_value());
    EXPECT_EQ(shell.config->identity.product_name, "Tavrelle Desktop Assistant");
    // The handler the shell got is the one given: a call through it reaches the test's fake.
    ASSERT_TRUE(shell.handler);
    EXPECT_TRUE(std::holds_alternative<NotHandled>(shell.handler("ping", nlohmann::json(1))));
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].name, "ping");
    EXPECT_EQ(observed.name, "config");
}

TEST_F(StartupTest, EveryStartupFailureIsOneLineAndStatus101)
{
    struct Case {
        std::string_view what;
        std::size_t stack_bytes;
        ConfigBuilder build;
        std::expected<int, std::string> shell_answer;
        std::string message;
    };
    const std::array<Case, 4> cases{{
        {"thread cannot be created", 1, observed.builder(), 7,
         "unable to create thread with 0MiB stack: Invalid argument (os error 22)\n"},
        {"configuration fails", config_thread_stack_bytes, fail_to_build, 7,
         "creating the generated configuration failed: the page resources hold no /index.html\n"},
        {"configuration throws", config_thread_stack_bytes, throw_while_building, 7,
         "creating the generated configuration failed: out of luck\n"},
        {"shell cannot start", config_thread_stack_bytes, observed.builder(),
         std::unexpected(std::string("cannot open a display")),
         "error while running Tavrelle Desktop Assistant: cannot open a display\n"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        errors.str("");
        FakeShell shell{row.shell_answer};
        const StartupSteps steps{row.stack_bytes, row.build, session_is_fine,
                                 testing::know_nothing(seen), shell.runner()};
        EXPECT_EQ(start_application(steps, errors), 101);
        EXPECT_EQ(errors.str(), row.message);
        if (row.shell_answer.has_value()) {
            EXPECT_FALSE(shell.config.has_value()) << "the shell ran despite the failure";
        }
    }
}

TEST_F(StartupTest, ASessionTheAppCannotRunInIsOneLineAndStatusOneAndNoShell)
{
    FakeShell shell{7};
    const StartupSteps steps{
        config_thread_stack_bytes, observed.builder(),
        [] { return std::expected<void, std::string>(std::unexpect, "HOME (/h) is not a folder"); },
        testing::know_nothing(seen), shell.runner()};
    EXPECT_EQ(start_application(steps, errors), 1);
    EXPECT_EQ(errors.str(),
              "error while running Tavrelle Desktop Assistant: HOME (/h) is not a folder\n");
    EXPECT_FALSE(shell.config.has_value()) << "the shell ran in a session it cannot run in";
}

} // namespace
} // namespace tavrelle
