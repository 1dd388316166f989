#include "app/supervision/restart_cap.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One thing that happens to the cap, this long after the start.
struct Event {
    Clock::duration at;
    bool by_hand = false; // the user starts the daemon; otherwise the page's process ends
};

struct RestartCase {
    std::string name;
    std::vector<Event> events;
    // The verdict of each end, in order.
    std::vector<RestartVerdict> verdicts;
};

// `count` ends of the page, `step` apart.
std::vector<Event> every(Clock::duration step, int count)
{
    std::vector<Event> events;
    for (int at = 0; at < count; ++at) {
        events.push_back({step * at});
    }
    return events;
}

std::vector<RestartVerdict> verdicts_of(const std::vector<Event>& events)
{
    Clock::time_point now{};
    RestartCap cap([&now] { return now; });
    std::vector<RestartVerdict> verdicts;
    for (const Event& event : events) {
        now = Clock::time_point{} + event.at;
        if (event.by_hand) {
            cap.started_by_hand();
        } else {
            verdicts.push_back(cap.page_ended());
        }
    }
    return verdicts;
}

TEST(RestartCap, AFourthRestartWithinTenMinutesHoldsThePageUntilAStartByHand)
{
    constexpr auto resume = RestartVerdict::resume;
    constexpr auto tell = RestartVerdict::hold_and_tell;
    constexpr auto hold = RestartVerdict::hold;
    const std::vector<RestartCase> cases{
        {"three within a minute", {{0s}, {20s}, {40s}}, {resume, resume, resume}},
        {"the fourth within ten minutes",
         {{0s}, {1min}, {2min}, {9min}},
         {resume, resume, resume, tell}},
        {"every later one is held, told once",
         {{0s}, {1s}, {2s}, {3s}, {4s}, {2h}},
         {resume, resume, resume, tell, hold, hold}},
        {"the first has left the ten minutes",
         {{0s}, {1min}, {2min}, {10min}},
         {resume, resume, resume, resume}},
        {"a little less than ten minutes",
         {{0s}, {1min}, {2min}, {10min - 1ms}},
         {resume, resume, resume, tell}},
        {"a steady crash every four minutes, for an hour", every(4min, 16),
         std::vector<RestartVerdict>(16, resume)},
        {"a start by hand ends the hold and the count",
         {{0s}, {1s}, {2s}, {3s}, {4s, true}, {5s}, {6s}, {7s}, {8s}},
         {resume, resume, resume, tell, resume, resume, resume, tell}},
        {"a start by hand before the fourth clears the count",
         {{0s}, {1s}, {2s}, {3s, true}, {4s}, {5s}, {6s}, {7s}},
         {resume, resume, resume, resume, resume, resume, tell}},
    };
    for (const RestartCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(verdicts_of(row.events), row.verdicts);
    }
}

TEST(RestartCap, TheNoticeSaysWhatHappenedAndWhatToDoUnderOneTag)
{
    const DesktopNotice notice = restarts_held_notice();
    EXPECT_FALSE(notice.tag.empty()) << "a second hold would add a notice instead of replacing it";
    EXPECT_NE(notice.title.find("停止自动同步"), std::string::npos) << notice.title;
    EXPECT_NE(notice.body.find("启动守护进程"), std::string::npos) << notice.body;
}

TEST(RestartCap, TheFourthLoadIsHeldAndRaisesTheNoticeOnceWhateverEndedThePage)
{
    Clock::time_point now{};
    RestartCap cap([&now] { return now; });
    const std::string start = "tavrelle://app/index.html";
    struct Load {
        PageEnd why;
        std::string url;
        bool notice;
    };
    const std::vector<Load> loads{
        {PageEnd::crashed, start + "#restarted=crashed", false},
        {PageEnd::exceeded_memory_limit, start + "#restarted=memory", false},
        {PageEnd::crashed, start + "#restarted=crashed", false},
        {PageEnd::exceeded_memory_limit, start + "#restarted=repeated", true},
        {PageEnd::crashed, start + "#restarted=repeated", false},
    };
    for (const Load& load : loads) {
        SCOPED_TRACE(load.url);
        now += 30s;
        const PageRestart restart = next_page_load(cap, start, load.why);
        EXPECT_EQ(restart.url, load.url);
        EXPECT_EQ(restart.notice.has_value(), load.notice);
    }
}

} // namespace
} // namespace tavrelle
