// Sync reports for the health's tests, unit and window alike.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/desktop/desktop_services.hpp"
#include "app/health/platforms.hpp"

namespace tavrelle::testing {

// A report of a sync in which the platforms in `failing` (key, reason) failed and every other
// supported platform succeeded.
inline SyncReport sync_where(const std::vector<std::pair<std::string, std::string>>& failing)
{
    SyncReport report;
    for (const Platform& platform : platforms) {
        PlatformSync outcome{std::string(platform.key), true, ""};
        for (const auto& [key, reason] : failing) {
            if (key == platform.key) {
                outcome = {key, false, reason};
            }
        }
        report.platforms.push_back(outcome);
    }
    return report;
}

} // namespace tavrelle::testing
