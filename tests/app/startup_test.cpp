#include "app/startup.hpp"

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <pthread.h>

#include "tests/app/fake_handlers.hpp"

namespace tavrelle {
namespace {

// What the configuration builder saw of the thread it ran on.
struct BuilderThread {
    std::string name;
    std::size_t stack_bytes = 0;
    bool main_thread = true;
};
BuilderThread builder_thread;
pthread_t test_thread;

std::expected<AppConfig, std::string> build_and_observe_thread()
{
    std::array<char, 16> name{};
    pthread_getname_np(pthread_self(), name.data(), name.size());
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &builder_thread.stack_bytes);
    pthread_attr_destroy(&attributes);
    builder_thread.name = name.data();
    builder_thread.main_thread = pthread_equal(pthread_self(), test_thread) != 0;
    return build_app_config(PageSource::Embedded);
}

std::expected<AppConfig, std::string> fail_to_build()
{
    return std::unexpected(std::string("the page resources hold no /index.html"));
}

std::expected<AppConfig, std::string> throw_while_building()
{
    throw std::runtime_error("out of luck");
}

// What the shell runner was given, and what it answers.
const AppConfig* shell_config = nullptr;
CommandHandler shell_handler = nullptr;

std::expected<int, std::string> run_until_quit(const AppConfig& config, CommandHandler handler)
{
    shell_config = &config;
    shell_handler = handler;
    return 7;
}

std::expected<int, std::string> refuse_to_start(const AppConfig&, CommandHandler)
{
    return std::unexpected(std::string("cannot open a display"));
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        builder_thread = {};
        test_thread = pthread_self();
        shell_config = nullptr;
        shell_handler = nullptr;
    }
    std::ostringstream errors;
};

TEST_F(StartupTest, BuildsOnANamedThreadWithAnEightMibStack)
{
    const auto config = build_config_on_thread(config_thread_stack_bytes, build_and_observe_thread);
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(config_thread_stack_bytes, 8U * 1024U * 1024U);
    EXPECT_EQ(builder_thread.name, "config");
    EXPECT_EQ(builder_thread.stack_bytes, config_thread_stack_bytes);
    EXPECT_FALSE(builder_thread.main_thread);
    EXPECT_EQ(config->identity.product_name, "Tavrelle Desktop Assistant");
}

TEST_F(StartupTest, RunsTheShellWithTheConfigurationAndHandlerAndPassesItsStatusOn)
{
    const StartupSteps steps{config_thread_stack_bytes, build_and_observe_thread,
                             testing::know_nothing, run_until_quit};
    EXPECT_EQ(start_application(steps, errors), 7);
    EXPECT_EQ(errors.str(), "");
    ASSERT_NE(shell_config, nullptr);
    EXPECT_EQ(shell_handler, testing::know_nothing);
    EXPECT_EQ(builder_thread.name, "config");
}

TEST_F(StartupTest, EveryStartupFailureIsOneLineAndStatus101)
{
    struct Case {
        std::string_view what;
        StartupSteps steps;
        std::string message;
    };
    const std::array<Case, 4> cases{{
        {"thread cannot be created",
         {1, build_and_observe_thread, testing::know_nothing, run_until_quit},
         "unable to create thread with 0MiB stack: Invalid argument (os error 22)\n"},
        {"configuration fails",
         {config_thread_stack_bytes, fail_to_build, testing::know_nothing, run_until_quit},
         "creating the generated configuration failed: the page resources hold no /index.html\n"},
        {"configuration throws",
         {config_thread_stack_bytes, throw_while_building, testing::know_nothing, run_until_quit},
         "creating the generated configuration failed: out of luck\n"},
        {"shell cannot start",
         {config_thread_stack_bytes, build_and_observe_thread, testing::know_nothing,
          refuse_to_start},
         "error while running Tavrelle Desktop Assistant: cannot open a display\n"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        errors.str("");
        shell_config = nullptr;
        EXPECT_EQ(start_application(row.steps, errors), 101);
        EXPECT_EQ(errors.str(), row.message);
        if (row.steps.run_shell == run_until_quit) {
            EXPECT_EQ(shell_config, nullptr) << "the shell ran despite the failure";
        }
    }
}

} // namespace
} // namespace tavrelle
