#pragma once

#include <string>

namespace tavrelle {

// The words of the tray icon's tooltip and menu, in the user's language: the shell fills them
// from its message catalogue, tests with texts of their own. A format names what it takes in
// braces, each filled in where it stands: {count}, {platform}, {reason}, {time}.
struct TrayTexts {
    std::string title;                 // the product's name
    std::string stopped;               // the daemon does not run
    std::string running;               // it runs, and no sync has succeeded yet
    std::string in_step;               // it runs and every platform is in step; {time}
    std::string failing;               // {count} platforms fail
    std::string failing_since_success; // one failing platform; {platform} {reason} {time}
    std::string failing_never_synced;  // one failing platform never synced; {platform} {reason}
    std::string show_window;
    std::string sync_now;
    std::string start_daemon;
    std::string stop_daemon;
    std::string quit;
};

} // namespace tavrelle
