// What becomes of the page when native code or its own web process fails under it: a command
// handler that throws answers the call with an error instead of ending the application, and a
// web process that dies is replaced by a fresh page whose log says why. This executable runs
// with a session-bus address that leads nowhere (see CMakeLists.txt), as a terminal that
// outlived its login leaves it: the window must open and answer all the same.
#include <chrono>
#include <csignal>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/window/harness.hpp"
#include "tests/window/web_processes.hpp"

namespace tavrelle::testing {
namespace {

using namespace std::chrono_literals;

class PageProcessTest : public WindowTest {
protected:
    static void SetUpTestSuite()
    {
        options().handler = [](std::string_view name, Payload) -> Outcome {
            if (name == "run_out_of_memory") {
                throw std::bad_alloc();
            }
            if (name == "echo") {
                return Success{R"("here")"};
            }
            return NotHandled{};
        };
        WindowTest::SetUpTestSuite();
    }
};

TEST_F(PageProcessTest, AHandlerThatThrowsRejectsTheCallAndTheApplicationGoesOn)
{
    EXPECT_EQ(settle("run_out_of_memory", "{}"),
              (nlohmann::json{{"rejected", "命令未能完成：内存不足"}, {"type", "string"}}));
    EXPECT_EQ(settle("echo", "{}"), (nlohmann::json{{"resolved", "here"}}));
}

TEST_F(PageProcessTest, AKilledWebProcessIsReplacedByAFreshPageThatSaysWhyAndAnswers)
{
    const std::vector<pid_t> before = web_processes();
    ASSERT_EQ(before.size(), 1U) << "the window's web process was not found";
    ASSERT_EQ(::kill(before.front(), SIGKILL), 0);

    WebKitWebView* view = window().view();
    const bool replaced = window().wait_until(
        [&] {
            const std::vector<pid_t> now = web_processes();
            return now.size() == 1 && now.front() != before.front() &&
                !webkit_web_view_is_loading(view);
        },
        30s);
    ASSERT_TRUE(replaced) << "no new web process loaded the page";

    const auto log = window().eval_json(
        "if (document.readyState !== 'complete') {"
        "  await new Promise((done) => addEventListener('load', done));"
        "}"
        "return [document.getElementById('log-output').textContent, location.hash];");
    ASSERT_TRUE(log.has_value()) << log.error();
    const std::string text = (*log)[0].get<std::string>();
    EXPECT_TRUE(text.ends_with("] 页面已重新启动：页面进程意外退出")) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << "more than the one line: " << text;
    EXPECT_EQ((*log)[1], "") << "the fragment stays and a reload by hand would repeat the line";
    EXPECT_EQ(settle("echo", "{}"), (nlohmann::json{{"resolved", "here"}}));
}

} // namespace
} // namespace tavrelle::testing
