// What becomes of the page when native code or its own web process fails under it: a command
// handler that throws answers the call with an error instead of ending the application, and a
// web process that dies is replaced by a fresh page whose log says why. This executable runs
// with a session-bus address that leads nowhere (see CMakeLists.txt), as a terminal that
// outlived its login leaves it: the window must open and answer all the same.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/window/harness.hpp"

namespace tavrelle::testing {
namespace {

using namespace std::chrono_literals;

// The live processes below this one whose name is WebKit's web process (truncated to 15
// characters by the kernel); the sandbox puts one or two bubblewrap processes in between.
std::vector<pid_t> web_processes()
{
    std::map<pid_t, pid_t> parent_of;
    std::map<pid_t, std::string> name_of;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string id = entry.path().filename().native();
        if (id.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size()) {
            continue;
        }
        const char state = line[close + 2];
        if (state == 'Z' || state == 'X') {
            continue;
        }
        const pid_t pid = std::stoi(id);
        name_of[pid] = line.substr(open + 1, close - open - 1);
        parent_of[pid] = std::stoi(line.substr(close + 4));
    }
    std::vector<pid_t> found;
    for (const auto& [pid, name] : name_of) {
        if (!name.starts_with("WebKitWebProces")) {
            continue;
        }
        for (pid_t at = parent_of[pid]; at > 1; at = parent_of[at]) {
            if (at == ::getpid()) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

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
