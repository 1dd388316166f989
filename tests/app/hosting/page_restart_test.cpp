/*
 * Checks the address a page is started again at: the start address plus a fragment that tells the
 * page why it was restarted. The reason comes from how the page ended, unless the page is held,
 * which overrides it. The result must also pass the navigation check, or the window would refuse
 * its own restart.
 */
#include "app/hosting/page_restart.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/startup/config.hpp"
#include "app/hosting/navigation.hpp"

namespace tavrelle {
namespace {

TEST(RestartUrl, TheStartAddressWithAFragmentNamingWhyAndStillOnThePagesOrigin)
{
    // The start address and the origin come from the same configuration, so the last check covers
    // the pair used together.
    const AppConfig config = build_app_config(PageSource::Embedded).value();
    struct Case {
        std::string start;
        PageEnd why;
        PageResume resume;
        std::string url;
    };
    const std::vector<Case> cases{
        {config.start_url, PageEnd::crashed, PageResume::resume,
         config.start_url + "#restarted=crashed"},
        {config.start_url, PageEnd::exceeded_memory_limit, PageResume::resume,
         config.start_url + "#restarted=memory"},
        // A held page hears only that it is held, whatever ended it.
        {config.start_url, PageEnd::crashed, PageResume::hold,
         config.start_url + "#restarted=repeated"},
        {config.start_url, PageEnd::exceeded_memory_limit, PageResume::hold,
         config.start_url + "#restarted=repeated"},
        // A fragment already there is replaced, not added to.
        {config.start_url + "#restarted=crashed", PageEnd::exceeded_memory_limit,
         PageResume::resume, config.start_url + "#restarted=memory"},
        {"http://localhost:1420/", PageEnd::crashed, PageResume::resume,
         "http://localhost:1420/#restarted=crashed"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.url);
        // The third argument may be left out, as in the check after the loop.
        const std::string url = restart_url(row.start, row.why, row.resume);
        EXPECT_EQ(url, row.url);
    }
    // The navigation policy lets the restart through.
    EXPECT_TRUE(
        stays_within_origin(restart_url(config.start_url, PageEnd::crashed), config.page_origin));
}

} // namespace
} // namespace tavrelle
