#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/desktop/desktop_services.hpp"
#include "app/hosting/page_restart.hpp"

namespace tavrelle {

// What the shell does after the page's web process ended by itself.
enum class RestartVerdict {
    resume,        // loads the page again, which resumes a remembered connection
    hold_and_tell, // loads it without resuming, and raises the one notice that says why
    hold,          // loads it without resuming; the notice has been raised already
};

// How many automatic restarts may come close together before the page stops resuming: a cloud
// whose every answer ends the page would otherwise have it restart, resume and end again for
// good, a core busy and a token sent each time.
struct RestartRule {
    unsigned restarts = 0;
    std::chrono::steady_clock::duration within{};
};

inline constexpr RestartRule page_restart_rule{.restarts = 3, .within = std::chrono::minutes(10)};

// Counts the page's automatic restarts on the clock it is given. Once more than `rule.restarts`
// came within `rule.within`, every later restart holds the page until the user starts the
// daemon by hand, however long after.
class RestartCap {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit RestartCap(Clock clock, RestartRule rule = page_restart_rule);

    // Counts one end of the page's process and says how to load the page again.
    RestartVerdict page_ended();
    // The user started the daemon: what came before counts no more.
    void started_by_hand();

private:
    Clock clock_;
    RestartRule rule_;
    std::deque<std::chrono::steady_clock::time_point> recent_;
    bool holding_ = false;
};

// The notice raised when the page stops resuming.
DesktopNotice restarts_held_notice();

// How the shell loads the page again after its process ended by itself: the address, and the
// notice to raise with it, if any.
struct PageRestart {
    std::string url;
    std::optional<DesktopNotice> notice;
};

// Counts the end in `cap` and answers how to load the page from `start_url` again.
PageRestart next_page_load(RestartCap& cap, std::string_view start_url, PageEnd why);

} // namespace tavrelle
