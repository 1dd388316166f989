#include "app/desktop/close_policy.hpp"

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

// Closing hides the window only while there is syncing to go on with; otherwise the app ends, so
// that a stopped app never lingers unseen.
TEST(ClosePolicy, HidesOnlyWhileTheDaemonRuns)
{
    EXPECT_EQ(close_action(true), CloseAction::hide);
    EXPECT_EQ(close_action(false), CloseAction::end);
}

// The notice replaces itself (one tag) rather than stacking at every close, and says how to get
// the window back and how to stop.
TEST(ClosePolicy, TheBackgroundNoticeReplacesItselfAndSaysHowToComeBack)
{
    const DesktopNotice notice = background_notice();
    EXPECT_FALSE(notice.tag.empty());
    EXPECT_NE(notice.body.find("再次打开"), std::string::npos);
    EXPECT_NE(notice.body.find("退出"), std::string::npos);
}

} // namespace
} // namespace tavrelle
